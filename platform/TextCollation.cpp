// What both engines share: the empty text's key and the length limit.
#include "platform/TextCollation.h"

#include <algorithm>

namespace bso::platform {

namespace {

// The engines count in 32-bit signed integers, and UTF-16 takes up to one
// unit per UTF-8 byte; a longer text is ordered by its start.
constexpr size_t kLongestText = (size_t(1) << 30) - 1;

class NaturalComparer : public core::TextComparer {
public:
    explicit NaturalComparer(std::unique_ptr<TextCollation> collation) : collation_(std::move(collation)) {}
    int compare(std::string_view a, std::string_view b) override { return collation_->compare(a, b); }

private:
    std::unique_ptr<TextCollation> collation_;
};

} // namespace

core::Result<std::shared_ptr<core::TextComparer>> openNaturalComparer()
{
    core::Result<std::unique_ptr<TextCollation>> opened = TextCollation::open();
    if (!opened)
        return opened.failure();
    return std::shared_ptr<core::TextComparer>(std::make_shared<NaturalComparer>(std::move(opened.value())));
}

bool TextCollation::sortKey(std::string_view utf8, std::string& key)
{
    key.clear();
    if (utf8.empty())
        return true;
    if (engineKey(utf8.substr(0, std::min(utf8.size(), kLongestText)), key))
        return true;
    key.clear();
    return false;
}

} // namespace bso::platform
