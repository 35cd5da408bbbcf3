// One file format as the viewer knows it: the extensions that name it, what
// the facts call it and whose library reads it, how it is read, and the
// factories that make its parser, its paged source and its row counter.
// The viewer routes every file by the descriptor registered for its
// extension and knows nothing else about any format.
#pragma once

#include "core/CancelToken.h"
#include "core/IRowCounter.h"
#include "core/ITableParser.h"
#include "core/ITableSource.h"
#include "core/TextReading.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bso::core {

enum class ReadMode : int32_t {
    // One table per file, served page by page by a source; a source that
    // indexes in the background reports the total itself.
    PagedFile = 0,
    // Several tables per file: the parser lists them, a source pages the
    // chosen one and the row counter counts it.
    DatabaseTables = 1,
    // The parser reads the whole file into one table.
    WholeFile = 2,
};

// What opening a paged source needs.
struct SourceRequest {
    std::string path;  // UTF-8
    std::string table; // UTF-8; empty for formats of one table
    // The owner's token, armed for the open already: the source keeps it and
    // polls it, the open included, and an engine records its stop in it.
    std::shared_ptr<CancelToken> cancel;
    // Delimited text: what the user chose of its reading.
    TextReadChoice text;
};

// An open source, or the reason there is none.
struct OpenedSource {
    std::unique_ptr<ITableSource> source;
    std::string error;
};

// How well the start of a file fits a format, for a file whose name does
// not say: a signature (a database header) is certain, text that reads as
// delimited only plausible.
enum class ContentFit : int32_t { None = 0, Plausible = 1, Certain = 2 };

using ParserFactory = std::function<std::unique_ptr<ITableParser>()>;
using SourceFactory = std::function<OpenedSource(const SourceRequest&)>;
using RowCounterFactory = std::function<std::unique_ptr<IRowCounter>(std::shared_ptr<CancelToken>)>;
// `head` is the start of the file; `isWhole` says it is all of it.
using ContentProbe = std::function<ContentFit(std::string_view head, bool isWhole)>;

struct FormatDescriptor {
    // Shown as the "Format" fact, e.g. "CSV".
    std::string displayName;
    // Shown as the "Library" fact.
    std::string libraryCredit;
    // Lower case, without the dot.
    std::vector<std::string> extensions;
    ReadMode mode = ReadMode::WholeFile;
    // The settings key the column layouts of this format are saved under;
    // a database's tables each add their name to it.
    std::string layoutKey;
    // A cancelled or failed sort leaves the source in the order it had, so
    // nothing needs to be opened again to go on with it.
    bool failedSortKeepsOrder = false;
    // Delimited text whose delimiter, encoding and quoting the user may
    // choose (SourceRequest::text).
    bool textReading = false;

    // WholeFile: reads the table. DatabaseTables: lists the tables.
    ParserFactory parser;
    // PagedFile and DatabaseTables: opens the file (and table) for paging.
    SourceFactory source;
    // Optional: counts a table's rows beside the pages.
    RowCounterFactory counter;
    // Optional: recognises the format by content (ParserRegistry::formatForContent).
    ContentProbe recognizes;
};

} // namespace bso::core
