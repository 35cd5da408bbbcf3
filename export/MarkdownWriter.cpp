// A GitHub-style pipe table: the names, the delimiter row, then a line per
// row. A cell is escaped so that a reader gets its text back: `\`, `|` and
// `<` take a backslash (so a cell's own "<br>" is not read as a break), and
// a line break (CR LF, LF or CR) becomes <br>, the one break a table cell
// can hold. A NULL is an empty cell. Spaces at a cell's ends are trimmed
// by Markdown readers; that is the format's, not kept here.
//
// Past kMarkdownMostRows rows the table is refused rather than cut: a view
// that large is data, and CSV keeps it whole.
#include "export/GroupedNumber.h"
#include "export/RowWriter.h"

namespace bso::exporting {

namespace {

constexpr std::string_view kLineBreak = "<br>";

void appendCell(std::string& line, std::string_view text)
{
    line += ' ';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
        case '|':
        case '<':
            line += '\\';
            line += c;
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += kLineBreak;
            break;
        case '\n':
            line += kLineBreak;
            break;
        default:
            line += c;
        }
    }
    line += " |";
}

class MarkdownWriter : public RowWriter {
public:
    explicit MarkdownWriter(ByteSink& sink) : sink_(sink) {}

    core::Failure begin(const std::vector<std::string>& names) override
    {
        line_ = '|';
        for (const std::string& name : names)
            appendCell(line_, name);
        line_ += "\n|";
        for (size_t i = 0; i < names.size(); ++i)
            line_ += " --- |";
        line_ += '\n';
        return sink_.write(line_);
    }

    core::Failure writeRow(const std::vector<ExportCell>& cells) override
    {
        if (rows_ == kMarkdownMostRows)
            return {core::FailureKind::InvalidInput, "Markdown holds at most " + groupedNumber(kMarkdownMostRows) +
                                                         " rows; save a view this large as CSV"};
        ++rows_;
        line_ = '|';
        for (const ExportCell& cell : cells)
            appendCell(line_, cell.null ? std::string_view() : cell.text);
        line_ += '\n';
        return sink_.write(line_);
    }

    core::Failure finish() override { return {}; }

private:
    ByteSink& sink_;
    int64_t rows_ = 0;
    std::string line_;
};

} // namespace

std::unique_ptr<RowWriter> makeMarkdownWriter(ByteSink& sink)
{
    return std::make_unique<MarkdownWriter>(sink);
}

} // namespace bso::exporting
