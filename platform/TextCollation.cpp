// What both engines share: the empty text's key and the length limit.
#include "platform/TextCollation.h"

#include <algorithm>

namespace bso::platform {

namespace {

// The engines count in 32-bit signed integers, and UTF-16 takes up to one
// unit per UTF-8 byte; a longer text is ordered by its start.
constexpr size_t kLongestText = (size_t(1) << 30) - 1;

} // namespace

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
