// What the search tests share: a matcher made of valid rules, and the rows
// a search run finds, read piece by piece to the end.
#pragma once

#include "core/RowMatcher.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/source/CsvFileSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace csvtest {

inline std::shared_ptr<const bso::core::RowMatcher> matcherFor(const bso::core::MatchRules& rules)
{
    std::string error;
    std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, error);
    EXPECT_NE(matcher, nullptr) << error;
    return matcher;
}

// The rows the search finds, read in pieces of `pieceBytes`; a failure
// ends it, noted in `failure` when given.
inline std::vector<int64_t> searchAll(bso::parsers::CsvFileSource& source, const bso::core::MatchRules& rules,
                                      uint64_t pieceBytes, bso::core::Failure* failure = nullptr)
{
    auto scan = source.newSearchRun(matcherFor(rules));
    std::vector<int64_t> rows;
    while (!scan->progress().complete) {
        const auto found = [&rows](int64_t row, const bso::parsers::CsvRecordSpan&) {
            rows.push_back(row);
            return true;
        };
        const bso::core::Failure result = scan->advance(pieceBytes, found);
        if (result.failed()) {
            if (failure)
                *failure = result;
            break;
        }
    }
    return rows;
}

} // namespace csvtest
