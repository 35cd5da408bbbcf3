// How the background index reads the file once the head is read: by the
// record skimmer wherever it gives exactly the scanner's records (a
// delimiter that is no line end, a one-byte encoding), by the scanner
// elsewhere. The skimmer tells the index only how many records ended and
// where each block of the index starts, so the index costs no call per
// record; the scanner calls the owner's record receiver as before.
//
// The scanner still reads every piece its quote check must see while the
// check judges: a piece that holds a quote or starts inside a quoted
// stretch (any other gives the check no event), so the check comes to the
// same verdict at the same line as when the scanner read everything. The
// header, too, is the scanner's. Between pieces the two hand over where
// the scan stands (CsvScanPosition).
//
// A search that reads the file ahead of the index gives its pieces here
// with the places of its literal, and gets the records that hold one, as
// from CsvRecordSkimmer::feed, whichever of the two reads the piece.
#pragma once

#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/text/CsvDialect.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"
#include "parsers/csv/text/CsvRecordSkimmer.h"

#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvIndexingScan {
public:
    enum class Fed { Done, Cancelled, IndexFailed };

    using RecordReceiver = std::function<void(size_t record, size_t start, size_t end)>;
    using Record = CsvRecordSkimmer::Record;

    // `scanner` stands where the indexing goes on; the records it finds go
    // to `onRecord`, which appends them to `index`. Both outlive this.
    CsvIndexingScan(const CsvDialect& dialect, CsvEncodedRecordScanner& scanner, CsvRecordIndex& index,
                    RecordReceiver onRecord);
    CsvIndexingScan(const CsvIndexingScan&) = delete;
    CsvIndexingScan& operator=(const CsvIndexingScan&) = delete;

    // Indexes the file's bytes [offset, offset + piece.size()); pieces come
    // in order with no gap. IndexFailed when the index refused what the
    // skimmer found (the index says why); a refusal met by the scanner is
    // the receiver's to note.
    Fed feed(std::string_view piece, uint64_t offset, bool isFinal, const std::function<bool()>& cancelCheck);
    // The same for a search's piece: `places` and `holding` as in
    // CsvRecordSkimmer::feed, but for places in the record still open,
    // which stay for the next piece.
    Fed feed(std::string_view piece, uint64_t offset, bool isFinal, const std::function<bool()>& cancelCheck,
             std::deque<uint64_t>& places, std::vector<Record>& holding);
    // Where the record open now starts.
    uint64_t openRecordStart(uint64_t nextOffset) const;

    // Whether the skimmer may ever read for the scanner in this reading.
    static bool skimmerFits(const CsvDialect& dialect);

private:
    bool scannerMustRead(std::string_view piece) const;
    void handToScanner(uint64_t offset);
    void handToSkimmer(uint64_t offset);
    Fed skim(std::string_view piece, uint64_t offset, bool isFinal);
    // The scanner's record: appended, and kept when it holds a place.
    void receiveRecord(size_t record, size_t start, size_t end);

    CsvEncodedRecordScanner& scanner_;
    CsvRecordIndex& index_;
    // Null when it cannot stand for the scanner.
    std::unique_ptr<CsvRecordSkimmer> skimmer_;
    // Which of the two stands where the scan is.
    bool skimming_ = false;
    // The last byte fed, for a quote that opens the next piece.
    char lastByte_ = '\n';
    std::vector<uint64_t> blockStarts_;
    RecordReceiver onRecord_;
    // The places of the piece being read and the records that hold one:
    // the search's, or none.
    std::deque<uint64_t>* places_ = nullptr;
    std::vector<Record>* holding_ = nullptr;
    std::deque<uint64_t> noPlaces_;
    std::vector<Record> noRecords_;
};

} // namespace bso::parsers
