// Shared steps of the file-source tests.
#pragma once

#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/index/CsvRecordIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace csvtest {

// The record index's block and window sizes (0: its own), in force while
// the holder lives.
struct IndexLayout {
    size_t recordsPerBlock, headBlocks, windowBlocks, flushBlocks;
};

class IndexLayoutInForce {
public:
    explicit IndexLayoutInForce(const IndexLayout& layout)
    {
        bso::parsers::CsvRecordIndex::setBlockCountsForTesting(layout.recordsPerBlock, layout.headBlocks,
                                                               layout.windowBlocks, layout.flushBlocks);
    }
    ~IndexLayoutInForce() { bso::parsers::CsvRecordIndex::setBlockCountsForTesting(0, 0, 0, 0); }
    IndexLayoutInForce(const IndexLayoutInForce&) = delete;
    IndexLayoutInForce& operator=(const IndexLayoutInForce&) = delete;
};

inline std::unique_ptr<bso::parsers::CsvFileSource> openSource(const std::string& path, char delimiter = 0,
                                                              const bso::core::TextReadChoice& choice = {})
{
    auto source = std::make_unique<bso::parsers::CsvFileSource>(delimiter);
    EXPECT_TRUE(source->open(path, 0, choice)) << source->error();
    return source;
}

// Runs indexing slices until the index is complete; returns the last answer.
inline bso::core::IndexProgress indexAll(bso::parsers::CsvFileSource& source, size_t sliceBytes = 262144)
{
    bso::core::IndexProgress progress;
    for (int slices = 0; slices < 1000000; ++slices) {
        progress = source.advanceIndex(sliceBytes, {});
        if (progress.complete || !progress.error.empty())
            break;
    }
    return progress;
}

// `rows` data rows of `width` bytes each (line end included) under "a,b".
inline std::string narrowRows(size_t rows, size_t width = 16)
{
    std::string text = "a,b\n";
    for (size_t i = 0; i < rows; ++i) {
        std::string line = std::to_string(i) + ",";
        line += std::string(width - 1 - line.size(), 'x');
        text += line + "\n";
    }
    return text;
}

// Every row number a paged view shows, page by page.
inline std::vector<int64_t> pagedRowNumbers(bso::parsers::CsvFileSource& source, int pageRows)
{
    std::vector<int64_t> numbers;
    bso::core::PageResult page = source.first(pageRows);
    while (page.ok && !page.rowNumbers.empty()) {
        numbers.insert(numbers.end(), page.rowNumbers.begin(), page.rowNumbers.end());
        if (!page.hasMore)
            break;
        page = source.next(page.token, pageRows);
    }
    EXPECT_TRUE(page.ok) << page.error;
    return numbers;
}

} // namespace csvtest
