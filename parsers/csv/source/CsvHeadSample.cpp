/*
 * Gathers the start of a delimited file as text and turns it into named, typed columns. Fragments
 * build up in fieldText_ and ended fields in fields_; at the end of a record takeHeader or takeRow
 * consumes fields_, and endRecord clears it for the next one. The rows kept in samples_, together
 * with longColumns_, decide the types in typedColumns, which therefore has to run before finish
 * empties the samples.
 */
#include "parsers/csv/source/CsvHeadSample.h"

#include "core/TypeInferrer.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvCellNumber.h"
#include "parsers/csv/text/CsvRecordScanner.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>

namespace bso::parsers {

CsvHeadSample::CsvHeadSample() : clampedFields_(CsvRecordScanner::kMaxColumns, false)
{
}

// Leaves samples_ and collecting_ as they are; startCollecting is what replaces the samples, so
// that takeHeader appends to an empty column list.
void CsvHeadSample::reset()
{
    headerFound_ = false;
    fields_.clear();
    fieldText_.clear();
    clampedFields_.assign(CsvRecordScanner::kMaxColumns, false);
}

void CsvHeadSample::startCollecting()
{
    collecting_ = true;
    samples_ = core::TableData();
}

void CsvHeadSample::receiveField(size_t column, std::string_view fragment, bool isFinal)
{
    if (!collecting_ || column >= CsvRecordScanner::kMaxColumns)
        return;
    // Header names may be long; sampled cells only need enough text to type.
    const size_t limit = headerFound_ ? CsvFileSource::kSampleCellBytes : CsvFileSource::kHeaderNameBytes;
    // Once cut, later text must not join the kept part.
    if (!clampedFields_[column] && !detail::appendCapped(fieldText_, fragment, limit))
        clampedFields_[column] = true;
    if (isFinal) {
        fields_.push_back(std::move(fieldText_));
        fieldText_.clear();
    }
}

void CsvHeadSample::takeHeader()
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        core::ColumnMeta column;
        detail::appendCapped(column.name, fields_[i], CsvFileSource::kHeaderNameBytes);
        // Numbered from zero: a nameless third column becomes Col2.
        if (column.name.empty())
            column.name = "Col" + std::to_string(i);
        samples_.columns.push_back(std::move(column));
    }
    longColumns_.assign(samples_.columns.size(), false);
    headerFound_ = true;
}

void CsvHeadSample::takeRow()
{
    if (!collecting_ || samples_.rows.size() >= CsvFileSource::kSampleRows)
        return;
    // Short rows are padded to the header's width. Longer ones keep their extra fields, but the
    // loop stops at the header's width because longColumns_ has one entry per header column.
    const size_t columnCount = samples_.columns.size();
    if (fields_.size() < columnCount)
        fields_.resize(columnCount);
    for (size_t j = 0; j < std::min(fields_.size(), columnCount); ++j) {
        if (fields_[j].size() > CsvFileSource::kSampleCellBytes || clampedFields_[j])
            longColumns_[j] = true;
    }
    // The move leaves fields_ unspecified, so endRecord or dropRecord has to clear it before the
    // next field arrives.
    samples_.rows.push_back(std::move(fields_));
}

void CsvHeadSample::endRecord()
{
    dropRecord();
    if (collecting_)
        clampedFields_.assign(CsvRecordScanner::kMaxColumns, false);
}

void CsvHeadSample::dropRecord()
{
    fields_.clear();
    fieldText_.clear();
}

std::vector<core::ColumnMeta> CsvHeadSample::typedColumns(char delimiter)
{
    // Inference goes first, as the loop below overrides its verdicts.
    core::TypeInferrer::infer(samples_);
    for (size_t i = 0; i < samples_.columns.size(); ++i) {
        if (longColumns_[i])
            samples_.columns[i].type = core::ColumnType::String;
        else if (delimiter != ',' && samples_.columns[i].type == core::ColumnType::String)
            markDecimalComma(i);
    }
    return samples_.columns;
}

void CsvHeadSample::finish()
{
    collecting_ = false;
    samples_ = core::TableData();
    dropRecord();
}

// Samples "1,5", "" and "2" make the column Float. A single "n/a" leaves it text, and so do
// samples that are all empty, since no comma was seen.
void CsvHeadSample::markDecimalComma(size_t column)
{
    bool anyComma = false;
    for (const std::vector<std::string>& row : samples_.rows) {
        if (column >= row.size() || row[column].empty())
            continue;
        bool hasComma = false;
        if (!detail::isDecimalCommaNumber(row[column], hasComma))
            return;
        anyComma = anyComma || hasComma;
    }
    if (!anyComma)
        return;
    samples_.columns[column].type = core::ColumnType::Float;
    samples_.columns[column].decimalComma = true;
}

} // namespace bso::parsers
