// CSV (RFC 4180: a field is quoted only when it holds the delimiter, a
// quote or a line break, and its quotes doubled) and TSV (no quoting: a tab,
// a line break or a backslash in a cell is written \t, \n, \r or \\, the
// convention most TSV readers follow). A NULL is an empty field in both.
#include "export/RowWriter.h"

namespace bso::exporting {

namespace {

// A CSV field with any of these is quoted; the delimiter and the line
// breaks are left out of the plain lines' bytes, which never hold them.
constexpr std::string_view kCsvQuotedWhere = ",\"\r\n";
constexpr std::string_view kCsvQuoted = "\"";
// A TSV field's bytes written otherwise than as they are, beside tabs and
// line breaks.
constexpr std::string_view kTsvEscaped = "\\";

// Bytes are gathered per row and handed to the sink in one write.
class DelimitedWriter : public RowWriter {
public:
    DelimitedWriter(const ExportOptions& options, ByteSink& sink)
        : sink_(sink)
        , tsv_(options.format == ExportFormat::Tsv)
        , header_(options.header)
        , lineEnd_(!tsv_ && options.crlf ? "\r\n" : "\n")
        , plain_ {tsv_ ? '\t' : ',', tsv_ ? kTsvEscaped : kCsvQuoted, lineEnd_}
    {
    }

    core::Failure begin(const std::vector<std::string>& names) override
    {
        if (!header_)
            return {};
        line_.clear();
        for (size_t i = 0; i < names.size(); ++i)
            appendField(i, names[i]);
        return endLine();
    }

    core::Failure writeRow(const std::vector<ExportCell>& cells) override
    {
        line_.clear();
        for (size_t i = 0; i < cells.size(); ++i)
            appendField(i, cells[i].text);
        return endLine();
    }

    const core::PlainLines* plainLines() const override { return &plain_; }

    core::Failure writeLines(std::string_view lines) override { return sink_.write(lines); }

    core::Failure finish() override { return {}; }

private:
    void appendField(size_t index, std::string_view text)
    {
        if (index > 0)
            line_ += tsv_ ? '\t' : ',';
        if (tsv_)
            appendEscaped(text);
        else
            appendQuoted(text);
    }

    void appendQuoted(std::string_view text)
    {
        if (text.find_first_of(kCsvQuotedWhere) == std::string_view::npos) {
            line_ += text;
            return;
        }
        line_ += '"';
        for (const char c : text) {
            if (c == '"')
                line_ += '"';
            line_ += c;
        }
        line_ += '"';
    }

    void appendEscaped(std::string_view text)
    {
        for (const char c : text) {
            switch (c) {
            case '\t':
                line_ += "\\t";
                break;
            case '\n':
                line_ += "\\n";
                break;
            case '\r':
                line_ += "\\r";
                break;
            case '\\':
                line_ += "\\\\";
                break;
            default:
                line_ += c;
            }
        }
    }

    core::Failure endLine()
    {
        line_ += lineEnd_;
        return sink_.write(line_);
    }

    ByteSink& sink_;
    const bool tsv_;
    const bool header_;
    const char* const lineEnd_;
    // A line of fields without any of these bytes is written as it is.
    const core::PlainLines plain_;
    std::string line_;
};

} // namespace

std::unique_ptr<RowWriter> makeDelimitedWriter(const ExportOptions& options, ByteSink& sink)
{
    return std::make_unique<DelimitedWriter>(options, sink);
}

} // namespace bso::exporting
