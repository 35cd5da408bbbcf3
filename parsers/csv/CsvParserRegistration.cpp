// Registers the delimited-text parser with the parser registry while the
// library loads. Built as its own object library so the linker keeps it.
#include "core/ParserRegistry.h"
#include "parsers/csv/CsvParser.h"

namespace {

const bso::core::ParserRegistration csvRegistration(
    {"csv"}, [] { return std::make_unique<bso::parsers::CsvParser>(0); });

const bso::core::ParserRegistration tsvRegistration(
    {"tsv"}, [] { return std::make_unique<bso::parsers::CsvParser>('\t'); });

} // namespace
