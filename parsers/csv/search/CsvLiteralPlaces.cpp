#include "parsers/csv/search/CsvLiteralPlaces.h"

#include <algorithm>

namespace bso::parsers {

CsvLiteralPlaces::CsvLiteralPlaces(const CsvDialect& dialect, const core::RowMatcher& matcher)
{
    // A matching row meets every rule, so the needle of any one finds every
    // match: the first rule that has one is taken, the search's text before
    // the conditions.
    if (matcher.hasOwnRule() && addNeedlesOf(dialect, matcher))
        return;
    for (const std::unique_ptr<core::RowMatcher>& condition : matcher.conditions()) {
        if (addNeedlesOf(dialect, *condition))
            return;
    }
}

bool CsvLiteralPlaces::addNeedlesOf(const CsvDialect& dialect, const core::RowMatcher& matcher)
{
    const core::MatchRules& rules = matcher.rules();
    using Kind = core::MatchRules::Kind;
    // A cell a negated rule accepts need hold nothing; a number's text has
    // no one form to look for.
    if (rules.negate || (rules.kind != Kind::ExactCell && rules.kind != Kind::Contains))
        return false;
    bool anchored = true;
    if (rules.kind == Kind::ExactCell) {
        // A cell that is the text holds it, with its case.
        anchored = addNeedle(CsvRawNeedle::forText(rules.text, true, dialect.encoding), dialect.quotes);
    } else if (!rules.regex) {
        anchored = addNeedle(CsvRawNeedle::forText(rules.text, rules.matchCase, dialect.encoding), dialect.quotes);
    } else {
        // The required strings are compared without regard to ASCII case.
        for (const std::string& literal : matcher.requiredLiterals())
            anchored = anchored && addNeedle(CsvRawNeedle::forText(literal, false, dialect.encoding), dialect.quotes);
    }
    if (!anchored)
        needles_.clear();
    return !needles_.empty();
}

bool CsvLiteralPlaces::addNeedle(const CsvRawNeedle& raw, bool quotes)
{
    if (raw.empty())
        return false;
    Needle needle;
    needle.finder = CsvNeedleFinder::create(raw);
    if (!needle.finder)
        return false;
    if (quotes) {
        auto joins = std::make_unique<detail::QuoteJoins>(raw);
        if (!joins->empty())
            needle.joins = std::move(joins);
    }
    needles_.push_back(std::move(needle));
    return true;
}

void CsvLiteralPlaces::findSeam(Needle& needle, const std::string& piece, uint64_t offset)
{
    const size_t seamBytes = needle.finder->seamBytes();
    if (seamBytes == 0)
        return;
    if (!needle.seam.empty()) {
        // Every anchor in the seam's bytes has its first byte in the
        // previous piece and its second in this one.
        const uint64_t seamStart = offset - needle.seam.size();
        std::string joined = needle.seam;
        joined.append(piece, 0, std::min(piece.size(), seamBytes));
        needle.finder->findAll(joined, seamStart, found_);
    }
    needle.seam.append(piece, piece.size() - std::min(piece.size(), seamBytes), std::string::npos);
    if (needle.seam.size() > seamBytes)
        needle.seam.erase(0, needle.seam.size() - seamBytes);
}

void CsvLiteralPlaces::find(const std::string& piece, uint64_t offset)
{
    if (needles_.empty())
        return;
    found_.clear();
    for (Needle& needle : needles_) {
        findSeam(needle, piece, offset);
        needle.finder->findAll(piece, offset, found_);
        if (needle.joins)
            needle.joins->findAll(piece, offset, [&](size_t at) { found_.push_back(offset + at); });
    }
    addPlaces();
}

void CsvLiteralPlaces::addPlaces()
{
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
    if (found_.empty())
        return;
    if (places_.empty() || places_.back() <= found_.front()) {
        places_.insert(places_.end(), found_.begin(), found_.end());
        return;
    }
    // A place of the seam may lie before places of the previous piece not
    // used up yet.
    std::deque<uint64_t> merged;
    std::merge(places_.begin(), places_.end(), found_.begin(), found_.end(), std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    places_ = std::move(merged);
}

} // namespace bso::parsers
