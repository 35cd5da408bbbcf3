// JSON Lines: one object per row, LF after each, keyed by the column names
// in column order. A NULL is null, a cell with a number is that number as
// the view read it (so 9007199254740993 stays exact for a reader that keeps
// big integers), any other cell a string; a BLOB comes as its placeholder
// text and is written as that string.
//
// Keys must be unique and JSON needs UTF-8: an empty name becomes
// "column_N" (N its 1-based position), a repeated name takes the first free
// suffix "_2", "_3", …, never a name another column has, and bytes that are
// not UTF-8 become U+FFFD in keys and strings alike.
#include "export/RowWriter.h"
#include "export/Utf8Text.h"

#include <set>

namespace bso::exporting {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

void appendJsonString(std::string& out, std::string_view text)
{
    const std::string repaired = repairedUtf8(text);
    out += '"';
    for (const char c : repaired) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHexDigits[(c >> 4) & 0xF];
                out += kHexDigits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The keys of `names`, unique: the first of each real name keeps it; a
// repeat, or an empty name's stand-in, takes the first suffix no real name
// or earlier key has.
std::vector<std::string> uniqueKeys(const std::vector<std::string>& names)
{
    std::vector<std::string> keys(names.size());
    std::set<std::string> taken;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        std::string key = repairedUtf8(names[i]);
        if (taken.insert(key).second)
            keys[i] = std::move(key);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!keys[i].empty())
            continue;
        const std::string base = names[i].empty() ? "column_" + std::to_string(i + 1) : repairedUtf8(names[i]);
        std::string key = base;
        for (int suffix = 2; !taken.insert(key).second; ++suffix)
            key = base + "_" + std::to_string(suffix);
        keys[i] = std::move(key);
    }
    return keys;
}

// Each row's line is gathered and handed to the sink in one write; the
// keys are written once, quoted, and copied into every line.
class JsonLinesWriter : public RowWriter {
public:
    explicit JsonLinesWriter(ByteSink& sink) : sink_(sink) {}

    core::Failure begin(const std::vector<std::string>& names) override
    {
        quotedKeys_.clear();
        for (const std::string& key : uniqueKeys(names)) {
            std::string quoted;
            appendJsonString(quoted, key);
            quotedKeys_.push_back(std::move(quoted));
        }
        return {};
    }

    core::Failure writeRow(const std::vector<ExportCell>& cells) override
    {
        if (cells.size() != quotedKeys_.size())
            return {core::FailureKind::InvalidInput, "A row has " + std::to_string(cells.size()) +
                                                         " cells for " + std::to_string(quotedKeys_.size()) +
                                                         " columns"};
        line_ = '{';
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                line_ += ',';
            line_ += quotedKeys_[i];
            line_ += ':';
            appendValue(cells[i]);
        }
        line_ += "}\n";
        return sink_.write(line_);
    }

    core::Failure finish() override { return {}; }

private:
    void appendValue(const ExportCell& cell)
    {
        if (cell.null)
            line_ += "null";
        else if (!cell.number.empty())
            line_ += cell.number;
        else
            appendJsonString(line_, cell.text);
    }

    ByteSink& sink_;
    std::vector<std::string> quotedKeys_;
    std::string line_;
};

} // namespace

std::unique_ptr<RowWriter> makeJsonLinesWriter(ByteSink& sink)
{
    return std::make_unique<JsonLinesWriter>(sink);
}

} // namespace bso::exporting
