// The collation through ICU, linked. A text is converted to UTF-16 in a
// buffer the object keeps, and ucol_getSortKey writes the key straight into
// the caller's string, grown once when it was too short.
#include "platform/TextCollation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace bso::platform {

namespace {

// What stands for an ill-formed UTF-8 sequence: U+FFFD.
constexpr UChar32 kReplacementCharacter = 0xFFFD;

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

} // namespace

struct TextCollation::Impl {
    std::unique_ptr<UCollator, CollatorCloser> collator;
    std::vector<UChar> utf16;
};

TextCollation::TextCollation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TextCollation::~TextCollation() = default;

core::Result<std::unique_ptr<TextCollation>> TextCollation::open()
{
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_unique<Impl>();
    // The empty name is the root locale.
    impl->collator.reset(ucol_open("", &status));
    if (U_FAILURE(status) || !impl->collator)
        return core::Failure{core::FailureKind::Io, std::string("Cannot open the text collation: ") + u_errorName(status)};
    ucol_setAttribute(impl->collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status))
        return core::Failure{core::FailureKind::Io,
                             std::string("Cannot set the text collation's numeric order: ") + u_errorName(status)};
    return std::unique_ptr<TextCollation>(new TextCollation(std::move(impl)));
}

TextCollation::Engine TextCollation::engine() const
{
    return Engine::Icu;
}

bool TextCollation::engineKey(std::string_view utf8, std::string& key)
{
    const auto bytes = static_cast<int32_t>(utf8.size());
    // UTF-16 never takes more code units than UTF-8 takes bytes.
    if (impl_->utf16.size() < static_cast<size_t>(bytes))
        impl_->utf16.resize(static_cast<size_t>(bytes));
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8WithSub(impl_->utf16.data(), bytes, &units, utf8.data(), bytes, kReplacementCharacter, nullptr,
                         &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return false;
    // The key's length includes its terminating zero, which is dropped:
    // no key holds a zero byte before it, so the order stays.
    const UCollator* collator = impl_->collator.get();
    key.resize(key.capacity());
    auto* out = reinterpret_cast<uint8_t*>(key.data());
    int32_t length = ucol_getSortKey(collator, impl_->utf16.data(), units, out, static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(length));
        out = reinterpret_cast<uint8_t*>(key.data());
        length = ucol_getSortKey(collator, impl_->utf16.data(), units, out, length);
    }
    if (length <= 0) {
        key.clear();
        return false;
    }
    key.resize(static_cast<size_t>(length - 1));
    return true;
}

int TextCollation::compare(std::string_view a, std::string_view b)
{
    // ICU counts in 32-bit lengths; a longer text is ordered by its start,
    // as sortKey orders it.
    const auto length = [](std::string_view text) {
        return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    };
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        ucol_strcollUTF8(impl_->collator.get(), a.data(), length(a), b.data(), length(b), &status);
    if (U_FAILURE(status))
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return order == UCOL_LESS ? -1 : (order == UCOL_GREATER ? 1 : 0);
}

} // namespace bso::platform
