/*
 * Turns the preview program's command line into a PreviewArguments, and holds the usage text. The
 * parser walks the arguments once through a chain of option tests, checks each value's form, and
 * appends the view's actions in the order typed. Profile actions and the export are held apart
 * during the walk and joined on afterwards, so the finished list runs view, profile, export
 * wherever they stood on the line. Rules between options are checked last, when all of them are
 * known. The first error ends the parse with false and a message; no action is run here.
 */
#include "host/DumpAction.h"

#include "host/HostWindow.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// Takes both forms of an option's value. "--next=3" is cut after the first '=' and leaves i alone;
// "--next 3" moves i onto the value, so that the caller's loop does not read it again as an
// argument. The next argument is taken whatever it looks like: "--filter --regex" filters for the
// text "--regex". A value may be empty, as in "--table=", so a caller that needs one has to test
// for it.
bool takeValue(const QStringList& args, int& i, const QString& option, QString& value, QString& error)
{
    const QString arg = args[i];
    const QString prefix = option + QLatin1Char('=');
    if (arg.startsWith(prefix)) {
        value = arg.mid(prefix.size());
        return true;
    }
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(option);
        return false;
    }
    value = args[++i];
    return true;
}

// Asking for the whole name or the name with '=' keeps an option from catching a longer one:
// "--sort-order=natural" is not taken for "--sort", nor "--export-format" for "--export". The
// order of such branches in the parser is therefore free.
bool isOption(const QString& arg, const char* name)
{
    const QString option = QLatin1String(name);
    return arg == option || arg.startsWith(option + QLatin1Char('='));
}

// The options of how a text file is read: the command line's option, the
// view option it sets and the values it takes.
struct ReadingOption {
    // Spelt with its dashes, since it is compared with the argument as typed.
    const char* option;
    // The key under which the chosen value goes into readingOptions.
    const char* viewOption;
    // Compared exactly, case included, and handed on unchanged; also listed in the error message
    // through orList.
    QStringList values;
};

// One lookup in the parser serves every row, so a new row is parsed without a new branch. The
// usage text does not read this table and has to be changed along with it.
const ReadingOption kReadingOptions[] = {
    {"--delimiter", "text_delimiter", {"comma", "semicolon", "tab", "pipe"}},
    {"--encoding", "text_encoding", {"utf-8", "utf-16le", "utf-16be", "windows-1252"}},
    {"--quoting", "text_quoting", {"auto", "standard", "none"}},
    {"--format", HostWindow::kFormatOption, {"csv", "tsv", "sqlite"}},
};

// Joins all but the last value with commas: csv, tsv, sqlite becomes "csv, tsv or sqlite". The
// list must not be empty, because last() needs an element, and it takes two or more to read
// properly.
QString orList(const QStringList& values)
{
    return values.mid(0, values.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + values.last();
}

// toInt clears ok for text that is no number and for one too large for an int; "0" and "-2"
// convert but fall to the range test. count is written even when the answer is false.
bool parseCount(const QString& text, int& count)
{
    bool ok = false;
    count = text.toInt(&ok);
    return ok && count >= 1;
}

// A window size the dump can lay out: small enough for a screen, large
// enough for the viewer's bars.
const QSize kSmallestWindow(200, 150);
// Both limits are themselves allowed. Their numbers are written out again in parseSize's message
// and in the usage text, so all three change together.
const QSize kLargestWindow(8192, 8192);

// Writes size even when it returns false, so the caller must go by the result and not by the size.
bool parseSize(const QString& text, QSize& size, QString& error)
{
    // Five digits at most for each side means the toInt calls below cannot overflow; the anchors
    // refuse signs, spaces and a missing side.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // A default QSize is invalid, which is how text that does not match fails the test below.
    size = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    // expandedTo takes the larger of each side and boundedTo the smaller, so size comes back
    // unchanged only if both sides are within the limits. 100x300 expands to 200x300 and is
    // refused; 9000x600 is bounded to 8192x600 and is refused too.
    const bool fits = size.isValid() && size.expandedTo(kSmallestWindow) == size
        && size.boundedTo(kLargestWindow) == size;
    if (!fits)
        error = QStringLiteral("--size takes WxH from 200x150 to 8192x8192, not \"%1\"").arg(text);
    return fits;
}

} // namespace

// Written by hand, apart from the parser: an option or an accepted value added there shows up here
// only if this text is edited as well.
QString previewUsage()
{
    return QStringLiteral(
        "Usage: brisolo-preview [options] [FILE]\n"
        "       brisolo-preview --dump [options] [actions] [FILE]\n"
        "Preview CSV, TSV and SQLite files (the bundled sample when no FILE is given).\n"
        "\n"
        "Options:\n"
        "  --plugin PATH          the viewer plugin to load (default: libbrisolo.so next to this program)\n"
        "  --theme light|dark|system\n"
        "  --dpr X                device pixel ratio handed to the viewer\n"
        "  --dump                 run headless: wait for the first page, run the actions, print JSON\n"
        "  --screenshot FILE.png  with --dump: save the window after the actions, with any list or menu open\n"
        "  --size WxH             with --dump: the window's size (from 200x150 to 8192x8192)\n"
        "  --delimiter comma|semicolon|tab|pipe\n"
        "  --encoding utf-8|utf-16le|utf-16be|windows-1252\n"
        "  --quoting auto|standard|none\n"
        "                         read a CSV or TSV file so, instead of detecting it\n"
        "  --format csv|tsv|sqlite\n"
        "                         read the file as this format, whatever its name (a file of\n"
        "                         another or no extension is otherwise recognised by its content)\n"
        "  --verbose              print the viewer's diagnostic messages\n"
        "  -h, --help             this text\n"
        "  -v, --version          the version\n"
        "\n"
        "Actions (with --dump, run in the order given):\n"
        "  --table NAME           open the database table NAME\n"
        "  --next N, --prev N     page forward or back N times\n"
        "  --first, --last        go to the first or last page\n"
        "  --sort COLUMN[:desc]   sort by a column name or 0-based index (clicks its header\n"
        "                         until it shows that order)\n"
        "  --sort none            back to the file's own order\n"
        "  --sort-order natural|codepoint\n"
        "                         how the sorts after it order text (natural: as people read, the default)\n"
        "  --filter TEXT          filter the rows on screen\n"
        "  --select R1,C1:R2,C2   select a block of cells (0-based, rows as shown)\n"
        "  --copy tsv|headers|csv|markdown\n"
        "                         copy the selection (tsv with a line of headers, RFC 4180 CSV, Markdown)\n"
        "  --detail R,C           open the detail of a cell (0-based, rows as shown) and wait for it\n"
        "  --show-tables          open the list of a database's tables and views (shown in the screenshot)\n"
        "  --wait-total           wait until the total row count is known\n"
        "  --search TEXT          filter the whole file or table; waits for the first page of matches\n"
        "  --search-column COL    the next --search looks in one column (a name or 0-based index)\n"
        "  --regex, --match-case  the next --search is a regular expression (RE2) / matches case\n"
        "  --where 'COLUMN COND'  type COND into the filter row's field of COLUMN (a name) and\n"
        "                         press Enter; COND as the field takes it: >N, >=N, <N, <=N,\n"
        "                         =TEXT, !=TEXT, A..B, ~PATTERN, empty, !empty or plain text;\n"
        "                         repeatable (the conditions hold together, and with --search);\n"
        "                         waits for the first page, as --search does\n"
        "  --wait-search          wait until the search (or filter) has looked at everything\n"
        "  --goto ROW             go to the page holding data row ROW (1-based) of the view\n"
        "\n"
        "Profile actions (with --dump, run after all the others, in the order given):\n"
        "  --profile COLUMN       profile a column (a name or 0-based index) over the view\n"
        "                         the actions before leave (the search's rows, or every row)\n"
        "  --wait-profile[=PERCENT]\n"
        "                         wait until the profile is complete (or has failed), or has\n"
        "                         counted PERCENT of the view (a partial profile on screen)\n"
        "  --profile-value N      click the profile's N-th common value (0-based): filter to\n"
        "                         its rows; waits for the first page of them\n"
        "  --profile-bin N        click the profile's N-th histogram bar, as --profile-value\n"
        "\n"
        "Saving the view (with --dump, run last):\n"
        "  --export PATH          save every row of the view the actions leave (the search's\n"
        "                         rows, in the order in force) to PATH and wait for it\n"
        "  --export-format csv|tsv|jsonl|md|xlsx\n"
        "                         the file's format (by default from PATH's extension)\n"
        "  --export-no-header     no line of column names (CSV, TSV, XLSX)\n"
        "\n"
        "Exit codes: 0 loaded (and saved), 1 the load or the save failed, 2 usage error.\n");
}

// Expects the arguments without the program's name, since the first plain word becomes the FILE.
// Only the fields of options that were given are written, so out must arrive with its defaults,
// exportHeader being true among them. After a false return out may be partly filled.
bool parsePreviewArguments(const QStringList& args, PreviewArguments& out, QString& error)
{
    // Checks the shape alone: "0,0:4,2" passes, and so would cells the page does not have or
    // corners in reverse order.
    static const QRegularExpression selection(QStringLiteral("^\\d+,\\d+:\\d+,\\d+$"));
    // The profile's actions profile the view the others leave, and the
    // export saves the view they all leave.
    QVector<DumpAction> profileActions;
    // A single slot and not a list: a second --export replaces the first, while other actions add
    // up.
    std::optional<DumpAction> exportAction;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        QString value;
        using Kind = DumpAction::Kind;
        // The options of the table are tried before the chain of branches below; an argument that
        // is none of them leaves the iterator at the end.
        const auto reading = std::find_if(std::begin(kReadingOptions), std::end(kReadingOptions),
                                          [&arg](const ReadingOption& o) { return isOption(arg, o.option); });
        if (reading != std::end(kReadingOptions)) {
            // The bare name from the table, not the argument, which may have "=value" attached and
            // would then spoil takeValue's prefix.
            const QString option = QLatin1String(reading->option);
            if (!takeValue(args, i, option, value, error))
                return false;
            if (!reading->values.contains(value)) {
                error = QStringLiteral("%1 takes %2, not \"%3\"").arg(option, orList(reading->values), value);
                return false;
            }
            // "--delimiter=tab" is stored as text_delimiter with the value "tab".
            out.readingOptions.insert(QLatin1String(reading->viewOption), value);
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Does not end the parse: the arguments after it are still checked, and a bad one
            // still makes the whole call fail.
            out.help = true;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            out.version = true;
        } else if (arg == QLatin1String("--dump")) {
            out.dump = true;
        } else if (arg == QLatin1String("--verbose")) {
            out.verbose = true;
        } else if (isOption(arg, "--plugin")) {
            if (!takeValue(args, i, QStringLiteral("--plugin"), out.plugin, error))
                return false;
        } else if (isOption(arg, "--screenshot")) {
            if (!takeValue(args, i, QStringLiteral("--screenshot"), out.screenshot, error))
                return false;
        } else if (isOption(arg, "--size")) {
            // The order of the two calls matters: parseSize may look at value only once takeValue
            // has filled it.
            if (!takeValue(args, i, QStringLiteral("--size"), value, error) || !parseSize(value, out.size, error))
                return false;
        } else if (isOption(arg, "--theme")) {
            if (!takeValue(args, i, QStringLiteral("--theme"), value, error))
                return false;
            const QStringList names = {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system")};
            // The theme is kept as its place in the list: light 0, dark 1, system 2. Reordering
            // the names changes what the number means to its readers. An unknown name gives -1,
            // caught just below.
            out.theme = static_cast<int>(names.indexOf(value));
            if (out.theme < 0) {
                error = QStringLiteral("--theme takes light, dark or system, not \"%1\"").arg(value);
                return false;
            }
        } else if (isOption(arg, "--dpr")) {
            if (!takeValue(args, i, QStringLiteral("--dpr"), value, error))
                return false;
            bool ok = false;
            out.dpr = value.toDouble(&ok);
            if (!ok || out.dpr < 0.5 || out.dpr > 8) {
                error = QStringLiteral("--dpr takes a ratio from 0.5 to 8, not \"%1\"").arg(value);
                return false;
            }
        } else if (isOption(arg, "--table")) {
            if (!takeValue(args, i, QStringLiteral("--table"), value, error))
                return false;
            // The third member is a number that only some kinds use: a count for Next and Prev, a
            // percent for WaitProfile, an index for ProfileValue and ProfileBin. The other kinds
            // pass 1.
            out.actions.append({Kind::Table, value, 1});
        } else if (isOption(arg, "--next") || isOption(arg, "--prev")) {
            // The branch has already settled that it is one of the two, so the start of the
            // argument is enough to tell them apart, with or without "=N".
            const bool next = arg.startsWith(QLatin1String("--next"));
            const QString option = next ? QStringLiteral("--next") : QStringLiteral("--prev");
            if (!takeValue(args, i, option, value, error))
                return false;
            int count = 0;
            if (!parseCount(value, count)) {
                error = QStringLiteral("%1 takes a count of 1 or more, not \"%2\"").arg(option, value);
                return false;
            }
            out.actions.append({next ? Kind::Next : Kind::Prev, QString(), count});
        } else if (arg == QLatin1String("--first")) {
            out.actions.append({Kind::First, QString(), 1});
        } else if (arg == QLatin1String("--last")) {
            out.actions.append({Kind::Last, QString(), 1});
        } else if (isOption(arg, "--sort-order")) {
            if (!takeValue(args, i, QStringLiteral("--sort-order"), value, error))
                return false;
            if (value != QLatin1String(kNaturalOrder) && value != QLatin1String(kCodePointOrder)) {
                error = QStringLiteral("--sort-order takes natural or codepoint, not \"%1\"").arg(value);
                return false;
            }
            out.actions.append({Kind::SortOrder, value, 1});
        } else if (isOption(arg, "--sort")) {
            if (!takeValue(args, i, QStringLiteral("--sort"), value, error))
                return false;
            // ":desc" alone is a direction with no column. Anything else is passed on whole,
            // "price:desc" and "none" included; the name is not compared with the file's columns
            // here, as no file is open yet.
            if (value.isEmpty() || value == QLatin1String(":desc")) {
                error = QStringLiteral("--sort needs a column");
                return false;
            }
            out.actions.append({Kind::Sort, value, 1});
        } else if (isOption(arg, "--filter")) {
            if (!takeValue(args, i, QStringLiteral("--filter"), value, error))
                return false;
            // An empty text is accepted here, unlike for --search.
            out.actions.append({Kind::Filter, value, 1});
        } else if (isOption(arg, "--select")) {
            if (!takeValue(args, i, QStringLiteral("--select"), value, error))
                return false;
            if (!selection.match(value).hasMatch()) {
                error = QStringLiteral("--select takes R1,C1:R2,C2, not \"%1\"").arg(value);
                return false;
            }
            out.actions.append({Kind::Select, value, 1});
        } else if (isOption(arg, "--copy")) {
            if (!takeValue(args, i, QStringLiteral("--copy"), value, error))
                return false;
            static const QStringList formats = {QStringLiteral("tsv"), QStringLiteral("headers"), QStringLiteral("csv"),
                                                QStringLiteral("markdown")};
            if (!formats.contains(value)) {
                error = QStringLiteral("--copy takes %1, not \"%2\"").arg(orList(formats), value);
                return false;
            }
            out.actions.append({Kind::Copy, value, 1});
        } else if (isOption(arg, "--detail")) {
            static const QRegularExpression cell(QStringLiteral("^\\d+,\\d+$"));
            if (!takeValue(args, i, QStringLiteral("--detail"), value, error))
                return false;
            if (!cell.match(value).hasMatch()) {
                error = QStringLiteral("--detail takes R,C, not \"%1\"").arg(value);
                return false;
            }
            out.actions.append({Kind::Detail, value, 1});
        } else if (arg == QLatin1String("--show-tables")) {
            out.actions.append({Kind::ShowTables, QString(), 1});
        } else if (isOption(arg, "--profile")) {
            if (!takeValue(args, i, QStringLiteral("--profile"), value, error))
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("--profile needs a column");
                return false;
            }
            // Goes to the separate list, so "--profile a --next 2" still pages before it profiles.
            profileActions.append({Kind::Profile, value, 1});
        } else if (isOption(arg, "--wait-profile")) {
            // Only an attached value: a bare --wait-profile waits for the end.
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            // Starts true when there is no '=', which selects the whole profile; otherwise toInt
            // decides it. "--wait-profile=40" gives 40, and "--wait-profile=" is refused because
            // empty text is no number. In "--wait-profile 40" the 40 is not consumed and is read
            // next as the FILE.
            bool ok = equals < 0;
            const int percent = ok ? kWholeProfile : arg.mid(equals + 1).toInt(&ok);
            if (!ok || percent < 0 || percent > kWholeProfile) {
                error = QStringLiteral("--wait-profile takes a percent from 0 to 100, not \"%1\"").arg(arg.mid(equals + 1));
                return false;
            }
            profileActions.append({Kind::WaitProfile, QString(), percent});
        } else if (isOption(arg, "--profile-value") || isOption(arg, "--profile-bin")) {
            const bool bin = arg.startsWith(QLatin1String("--profile-bin"));
            const QString option = bin ? QStringLiteral("--profile-bin") : QStringLiteral("--profile-value");
            if (!takeValue(args, i, option, value, error))
                return false;
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0) {
                error = QStringLiteral("%1 takes an index of 0 or more, not \"%2\"").arg(option, value);
                return false;
            }
            // The index travels twice, as the text typed and as the parsed number.
            profileActions.append({bin ? Kind::ProfileBin : Kind::ProfileValue, value, index});
        } else if (isOption(arg, "--export")) {
            if (!takeValue(args, i, QStringLiteral("--export"), value, error))
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("--export needs a path");
                return false;
            }
            // Kept out of out.actions until the end, so that actions typed after --export still
            // come before the save.
            exportAction = DumpAction {Kind::Export, value, 1};
        } else if (isOption(arg, "--export-format")) {
            // The viewer knows its formats, and refuses another.
            if (!takeValue(args, i, QStringLiteral("--export-format"), out.exportFormat, error))
                return false;
        } else if (arg == QLatin1String("--export-no-header")) {
            out.exportHeader = false;
        } else if (arg == QLatin1String("--wait-total")) {
            out.actions.append({Kind::WaitTotal, QString(), 1});
        } else if (isOption(arg, "--search") || isOption(arg, "--search-column")) {
            const bool column = arg.startsWith(QLatin1String("--search-column"));
            const QString option = column ? QStringLiteral("--search-column") : QStringLiteral("--search");
            if (!takeValue(args, i, option, value, error))
                return false;
            // Only a truly empty value is refused: a single space is a valid thing to search for.
            // --where, in contrast, trims before it tests.
            if (value.isEmpty()) {
                error = QStringLiteral("%1 needs a value").arg(option);
                return false;
            }
            out.actions.append({column ? Kind::SearchColumn : Kind::Search, value, 1});
        } else if (isOption(arg, "--where")) {
            if (!takeValue(args, i, QStringLiteral("--where"), value, error))
                return false;
            if (value.trimmed().isEmpty()) {
                error = QStringLiteral("--where needs a column and a condition");
                return false;
            }
            // Passed on whole and untrimmed. Column and condition are not split here, so a value
            // with a column and no condition gets this far.
            out.actions.append({Kind::Where, value, 1});
        } else if (arg == QLatin1String("--regex")) {
            // An entry in the list and not a flag in out, because it bears on the next --search
            // only: its place among the actions has to survive. The same goes for --match-case and
            // --search-column.
            out.actions.append({Kind::Regex, QString(), 1});
        } else if (arg == QLatin1String("--match-case")) {
            out.actions.append({Kind::MatchCase, QString(), 1});
        } else if (arg == QLatin1String("--wait-search")) {
            out.actions.append({Kind::WaitSearch, QString(), 1});
        } else if (isOption(arg, "--goto")) {
            if (!takeValue(args, i, QStringLiteral("--goto"), value, error))
                return false;
            bool ok = false;
            // Read as 64 bits, so row 3000000000, too large for an int, is accepted. That is why
            // it goes into the action's own row member and not into the number the other kinds
            // use.
            const qint64 row = value.toLongLong(&ok);
            if (!ok || row < 1) {
                error = QStringLiteral("--goto takes a row number of 1 or more, not \"%1\"").arg(value);
                return false;
            }
            DumpAction action{Kind::GoTo, value, 1};
            action.row = row;
            out.actions.append(action);
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // Reached once no known option has matched. Plain flags are compared whole, so
            // "--dump=1" ends here as well. A lone "-" is let through and becomes the FILE.
            error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        } else if (out.file.isEmpty()) {
            out.file = arg;
        } else {
            error = QStringLiteral("only one FILE can be shown, got \"%1\" and \"%2\"").arg(out.file, arg);
            return false;
        }
    }
    // "--export out.csv --profile a --next 2" becomes Next, Profile, Export.
    out.actions += profileActions;
    if (exportAction)
        out.actions.append(*exportAction);
    else if (!out.exportFormat.isEmpty() || !out.exportHeader) {
        // Without an export these settings would apply to nothing, so they are refused instead of
        // being silently dropped.
        error = QStringLiteral("--export-format and --export-no-header need --export");
        return false;
    }
    // Has to come after the lists are joined, so that a profile or an export without --dump is
    // caught too. An empty size means that none was given: parseSize accepts nothing below
    // 200x150. Theme, ratio, plugin and the reading options work in both modes and are not tested.
    if (!out.dump && (!out.actions.isEmpty() || !out.screenshot.isEmpty() || !out.size.isEmpty())) {
        error = QStringLiteral("actions, --screenshot and --size need --dump");
        return false;
    }
    return true;
}
