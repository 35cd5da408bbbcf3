#include "parsers/csv/search/CsvLiteralPlaces.h"

#include <algorithm>
#include <iterator>

namespace bso::parsers {

namespace {

std::string byteLiteral(const CsvDialect& dialect, const core::RowMatcher& matcher)
{
    const std::string& literal = matcher.rawLiteral().bytes;
    switch (dialect.encoding) {
    case core::TextEncoding::Utf8:
        return literal;
    case core::TextEncoding::Windows1252:
        for (const char c : literal) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return {};
        }
        return literal;
    default:
        return {};
    }
}

} // namespace

CsvLiteralPlaces::CsvLiteralPlaces(const CsvDialect& dialect, const core::RowMatcher& matcher)
    : literal_(byteLiteral(dialect, matcher), matcher.rawLiteral().asciiFold)
{
    if (dialect.quotes && !literal_.empty()) {
        detail::QuoteJoins joins(byteLiteral(dialect, matcher), matcher.rawLiteral().asciiFold);
        if (!joins.empty())
            joins_.emplace(std::move(joins));
    }
}

void CsvLiteralPlaces::find(const std::string& piece, uint64_t offset)
{
    if (literal_.empty())
        return;
    const size_t overlap = literal_.length() - 1;
    if (!seam_.empty()) {
        // Places that begin in the previous piece and end in this one.
        const uint64_t seamStart = offset - seam_.size();
        const size_t before = seam_.size();
        seam_.append(piece, 0, std::min(piece.size(), overlap));
        literal_.findAll(seam_.data(), seam_.size(), [&](size_t at) {
            if (at < before && at + literal_.length() > before)
                places_.push_back(seamStart + at);
        });
    }
    literalPlaces_.clear();
    literal_.findAll(piece.data(), piece.size(), [&](size_t at) { literalPlaces_.push_back(offset + at); });
    if (!joins_) {
        places_.insert(places_.end(), literalPlaces_.begin(), literalPlaces_.end());
    } else {
        joinPlaces_.clear();
        joins_->findAll(piece, [&](size_t at) { joinPlaces_.push_back(offset + at); });
        std::merge(literalPlaces_.begin(), literalPlaces_.end(), joinPlaces_.begin(), joinPlaces_.end(),
                   std::back_inserter(places_));
    }
    seam_.assign(piece, piece.size() - std::min(piece.size(), overlap), std::string::npos);
}

} // namespace bso::parsers
