// The first and the last of the values offered, in a text order: the
// natural order (ties between texts the collation holds equal broken by
// bytes) or the bytes' order. Offered once per distinct value, not per cell,
// so that the collation is asked seldom.
#pragma once

#include "core/TextOrder.h"
#include "platform/TextCollation.h"

#include <optional>
#include <string>
#include <string_view>

namespace bso::profile {

class ValueBounds {
public:
    // `collation` for the natural order; null orders by bytes.
    explicit ValueBounds(platform::TextCollation* collation) : collation_(collation) {}

    void offer(std::string_view value)
    {
        if (!first_) {
            first_ = std::string(value);
            last_ = first_;
            return;
        }
        if (compare(value, *first_) < 0)
            first_->assign(value);
        else if (compare(value, *last_) > 0)
            last_->assign(value);
    }

    const std::optional<std::string>& first() const { return first_; }
    const std::optional<std::string>& last() const { return last_; }

private:
    int compare(std::string_view a, std::string_view b) const
    {
        if (collation_) {
            if (const int order = collation_->compare(a, b); order != 0)
                return order;
        }
        return a.compare(b);
    }

    platform::TextCollation* collation_;
    std::optional<std::string> first_;
    std::optional<std::string> last_;
};

} // namespace bso::profile
