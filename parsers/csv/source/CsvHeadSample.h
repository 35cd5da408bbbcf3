// What opening a delimited file reads of its head: the header's names and
// the first kSampleRows data rows, each cell cut to what typing needs, from
// which the columns' names and types are settled. Fed by the record
// scanner's receivers while the source opens, and emptied once the columns
// are known.
#pragma once

#include "core/TableRecords.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvHeadSample {
public:
    CsvHeadSample();

    // Forgets everything, for a new reading of the head.
    void reset();
    // From now on fields are collected; the rows sampled before are dropped.
    void startCollecting();
    bool headerFound() const { return headerFound_; }
    size_t rowCount() const { return samples_.rows.size(); }
    bool hasColumns() const { return !samples_.columns.empty(); }

    void receiveField(size_t column, std::string_view fragment, bool isFinal);
    // The record just ended was the header: its fields name the columns.
    void takeHeader();
    // The record just ended was a data row: sampled while there is room.
    void takeRow();
    // Readies for the next record.
    void endRecord();
    // Drops the fields of a record that is not kept.
    void dropRecord();

    // The columns named by the header and typed by the samples. A cut
    // sample cannot prove a column numeric; for delimiters other than the
    // comma a text column whose every sample is a number with a decimal
    // comma (one at least with the comma) is numeric.
    std::vector<core::ColumnMeta> typedColumns(char delimiter);
    // Stops collecting and frees what was sampled.
    void finish();

private:
    void markDecimalComma(size_t column);

    bool collecting_ = false;
    bool headerFound_ = false;
    std::vector<std::string> fields_;
    std::string fieldText_;
    core::TableData samples_;
    // Columns with a sample cut: they stay text.
    std::vector<bool> longColumns_;
    // Fields of the current record already cut, by column.
    std::vector<bool> clampedFields_;
};

} // namespace bso::parsers
