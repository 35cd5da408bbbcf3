// Formats the viewer has never heard of, registered by this test alone: the
// viewer routes them, pages them and credits them from their descriptors,
// with no line of the viewer naming them; a format of delimited text gets
// the reading the user chose, kept per file, and shows how it reads.
#include "plugin/Brisolo.h"

#include "contract/HostProtocol.h"
#include "contract/ViewOptions.h"
#include "HostCommands.h"
#include "core/ParserRegistry.h"
#include "host/ViewerProbe.h"

#include <QAction>
#include <QBoxLayout>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using namespace bso;

// Rows n = 1..kRows with their squares, made up on request.
class SquaresSource : public core::ITableSource, public core::IPositionPaging {
public:
    static constexpr int64_t kRows = 1234;

    const std::vector<core::ColumnMeta>& columns() const override { return columns_; }
    std::optional<int64_t> rowCount() const override { return kRows; }
    void setKnownTotal(int64_t) override {}

    core::PageResult first(int pageRows) override { return page(0, pageRows); }
    core::PageResult next(const core::PageToken& token, int pageRows) override
    {
        return page(token.rowOffset + pageRows, pageRows);
    }
    core::PageResult prev(const core::PageToken& token, int pageRows) override
    {
        return page(std::max<int64_t>(0, token.rowOffset - pageRows), pageRows);
    }
    core::PageResult last(int pageRows, std::optional<int64_t> total) override
    {
        const int64_t rows = total.value_or(kRows);
        return page(rows - (rows % pageRows == 0 ? pageRows : rows % pageRows), pageRows);
    }
    core::PageResult pageAt(int64_t firstRow, int pageRows) override { return page(firstRow, pageRows); }
    core::SourceCapabilities capabilities() override
    {
        core::SourceCapabilities offered;
        offered.positions = this;
        return offered;
    }

    bool canSort() const override { return false; }
    bool canRefetch() const override { return false; }
    core::SortResult sort(size_t, bool, std::function<bool()>) override { return {}; }
    core::RefetchResult refetch(const core::RefetchKey&) override { return {}; }
    // The whole table is known at open: the worker reports the total at once.
    bool isIndexable() const override { return true; }

private:
    core::PageResult page(int64_t offset, int pageRows)
    {
        auto data = std::make_shared<core::TableData>();
        data->columns = columns_;
        for (int64_t n = offset + 1; n <= std::min<int64_t>(kRows, offset + pageRows); ++n)
            data->rows.push_back({std::to_string(n), std::to_string(n * n)});
        core::PageResult result;
        result.ok = true;
        result.token.rowOffset = offset;
        result.token.valid = !data->rows.empty();
        result.hasMore = offset + pageRows < kRows;
        result.clamped.assign(data->rows.size(), std::vector<bool>(2, false));
        result.data = std::move(data);
        return result;
    }

    std::vector<core::ColumnMeta> columns_{{"n", core::ColumnType::Integer}, {"square", core::ColumnType::Integer}};
};

core::FormatDescriptor squaresFormat()
{
    core::FormatDescriptor format;
    format.displayName = "Squares";
    format.libraryCredit = "Squares engine (test)";
    format.extensions = {"sqr"};
    format.mode = core::ReadMode::PagedFile;
    format.layoutKey = "Squares";
    format.source = [](const core::SourceRequest&) {
        core::OpenedSource opened;
        opened.source = std::make_unique<SquaresSource>();
        return opened;
    };
    return format;
}

const core::FormatRegistration squaresRegistration(squaresFormat());

// The readings the text format's sources were opened with, in order.
class ReadingLog {
public:
    void note(const core::TextReadChoice& text)
    {
        std::lock_guard lock(mutex_);
        opens_.push_back(text);
    }
    std::vector<core::TextReadChoice> opens()
    {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    // A test that counts the opens starts from none.
    void clear()
    {
        std::lock_guard lock(mutex_);
        opens_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<core::TextReadChoice> opens_;
};

ReadingLog readingLog;

// The squares, as a text format would serve them: it reads as it is told,
// a comma, UTF-8 and standard quoting where nothing is chosen.
class TextSquaresSource : public SquaresSource, public core::IReadingReport {
public:
    explicit TextSquaresSource(const core::TextReadChoice& text) : text_(text) {}

    core::SourceCapabilities capabilities() override
    {
        core::SourceCapabilities offered = SquaresSource::capabilities();
        offered.reading = this;
        return offered;
    }
    std::optional<core::ReadingChange> takeReadingChange() override { return std::nullopt; }

    std::vector<core::SourceFact> readingFacts() const override
    {
        const bool automaticEncoding = text_.encoding == core::TextEncoding::Automatic;
        const bool automaticQuoting = text_.quoting == core::TextQuoting::Automatic;
        return {{"Delimiter", core::delimiterText(text_.delimiter ? text_.delimiter : ',')},
                {"Encoding", core::encodingText(automaticEncoding ? core::TextEncoding::Utf8 : text_.encoding)},
                {"Quoting", core::quotingText(automaticQuoting ? core::TextQuoting::Standard : text_.quoting)}};
    }

private:
    core::TextReadChoice text_;
};

core::FormatDescriptor textSquaresFormat()
{
    core::FormatDescriptor format = squaresFormat();
    format.displayName = "Text squares";
    format.extensions = {"tsq"};
    format.layoutKey = "TextSquares";
    format.textReading = true;
    format.source = [](const core::SourceRequest& request) {
        readingLog.note(request.text);
        core::OpenedSource opened;
        opened.source = std::make_unique<TextSquaresSource>(request.text);
        return opened;
    };
    return format;
}

const core::FormatRegistration textSquaresRegistration(textSquaresFormat());

QString writeFile(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("the source makes its rows up\n");
    return path;
}

// The names of the facts the viewer sent last.
QStringList factNames(const QSignalSpy& commands)
{
    for (qsizetype i = commands.size() - 1; i >= 0; --i) {
        if (commands.at(i).at(0).toInt() != vantor::code(vantor::HostCommand::FileFacts))
            continue;
        QStringList names;
        for (const auto& [key, value] : commands.at(i).at(1).value<QList<std::pair<QString, QString>>>())
            names << key;
        return names;
    }
    return {};
}

// The entry `text` of the reading menu's submenu `title`.
QAction* readingEntry(QWidget* viewer, const QString& title, const QString& text)
{
    auto* menu = viewer->findChild<QMenu*>(QStringLiteral("readingMenu"));
    for (QAction* sub : menu ? menu->actions() : QList<QAction*>{}) {
        if (!sub->menu() || sub->text() != title)
            continue;
        for (QAction* entry : sub->menu()->actions()) {
            if (entry->text() == text)
                return entry;
        }
    }
    return nullptr;
}

TEST(ViewerFormat, ANewFormatIsRoutedPagedAndCreditedFromItsDescriptor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.SQR");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the source makes its rows up\n");
    file.close();

    ViewOptions options;
    options.setPath(path);
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    auto* viewer = new Brisolo(&host);
    outer->addWidget(viewer);
    viewer->setOptions(&options);
    QSignalSpy commands(viewer, SIGNAL(sigCommand(view_command_type, QVariant)));
    viewer->loadImpl(qobject_cast<QBoxLayout*>(viewer->layout()), nullptr);
    host.show();

    ViewerProbe probe(viewer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 1 && probe.total().has_value(); }, 30000))
        << qPrintable(probe.statusText());
    const qint64 pageRows = probe.rows().size();
    ASSERT_GT(pageRows, 0);
    EXPECT_EQ(probe.columns(), QStringList({"n", "square"}));
    EXPECT_EQ(*probe.total(), SquaresSource::kRows);
    EXPECT_EQ(*probe.pages(), (SquaresSource::kRows + pageRows - 1) / pageRows);
    EXPECT_EQ(fact(commands, "Format"), "Squares");
    EXPECT_EQ(fact(commands, "Library"), "Squares engine (test)");
    // A source that cannot sort says so without naming CSV or paging.
    viewer->automation().sortByColumn(1);
    EXPECT_EQ(probe.statusText(), "Sorting is not supported for this file");

    ASSERT_TRUE(viewer->automation().movePage(vantor::PageMove::Next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 2; }, 30000));
    EXPECT_EQ(*probe.page(), 2);
    EXPECT_EQ(probe.rows().at(0).toArray().at(0).toString(), QString::number(pageRows + 1));

    ASSERT_TRUE(viewer->automation().movePage(vantor::PageMove::Last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 3; }, 30000));
    const QJsonArray rows = probe.rows();
    EXPECT_EQ(rows.last().toArray().at(1).toString(), QString::number(SquaresSource::kRows * SquaresSource::kRows));
    EXPECT_EQ(fact(commands, "Library"), "Squares engine (test)") << "the credit never changes while paging";
}

TEST(ViewerFormat, ATextFormatIsReadAsChosenPerFileAndSaysHow)
{
    QTemporaryDir dir;
    const QString first = writeFile(dir, "first.tsq");
    const QString second = writeFile(dir, "second.tsq");
    const QString squares = writeFile(dir, "numbers.sqr");
    readingLog.clear();

    // The host hands the first file over with a delimiter of its choosing.
    ViewOptions options;
    options.setPath(first);
    options.setProperty("text_delimiter", "pipe");
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    auto* viewer = new Brisolo(&host);
    outer->addWidget(viewer);
    viewer->setOptions(&options);
    QSignalSpy commands(viewer, SIGNAL(sigCommand(view_command_type, QVariant)));
    viewer->loadImpl(qobject_cast<QBoxLayout*>(viewer->layout()), nullptr);
    host.show();

    ViewerProbe probe(viewer);
    int loads = 0;
    const auto loaded = [&] {
        ++loads;
        return QTest::qWaitFor([&] { return loadsReported(commands) == loads; }, 30000);
    };
    const auto open = [&](const QString& path) {
        // The host hands the same viewer the next file, with no reading of
        // its choosing.
        options = ViewOptions();
        options.setPath(path);
        viewer->loadImpl(qobject_cast<QBoxLayout*>(viewer->layout()), nullptr);
        return loaded();
    };
    const auto checked = [&](const char* title, const char* text) {
        QAction* entry = readingEntry(viewer, title, text);
        return entry && entry->isChecked();
    };
    const core::TextReadChoice pipe{'|', core::TextEncoding::Automatic, core::TextQuoting::Automatic};
    const core::TextReadChoice pipeLatin{'|', core::TextEncoding::Windows1252, core::TextQuoting::Automatic};

    ASSERT_TRUE(loaded()) << qPrintable(probe.statusText());
    EXPECT_EQ(readingLog.opens().back(), pipe);
    EXPECT_EQ(factNames(commands).mid(0, 5), QStringList({"Format", "Delimiter", "Encoding", "Quoting", "Rows"}));
    EXPECT_EQ(fact(commands, "Delimiter"), "Pipe");
    EXPECT_EQ(fact(commands, "Encoding"), "UTF-8");
    EXPECT_TRUE(checked("Delimiter", "Pipe"));
    EXPECT_TRUE(checked("Encoding", "Automatic"));
    // The format's name in the status line opens the menu; the line reads
    // as ever.
    auto* status = host.findChild<QLabel*>("statusInfo");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().contains(QRegularExpression("<a href=\"format\"[^>]*>Text squares</a>")))
        << qPrintable(status->text());
    EXPECT_TRUE(probe.statusText().startsWith(QString::fromUtf8("Text squares  ·  rows 1-")))
        << qPrintable(probe.statusText());

    // A choice in the menu reads the file again, keeping the other parts.
    QAction* latin = readingEntry(viewer, "Encoding", "Windows-1252");
    ASSERT_TRUE(latin);
    latin->trigger();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(readingLog.opens().back(), pipeLatin);
    EXPECT_EQ(fact(commands, "Encoding"), "Windows-1252");
    EXPECT_TRUE(checked("Encoding", "Windows-1252"));

    // The same file opened again keeps its choice; another file starts
    // automatic, and the first is read as chosen when it comes back.
    ASSERT_TRUE(open(first));
    EXPECT_EQ(readingLog.opens().back(), pipeLatin);
    ASSERT_TRUE(open(second));
    EXPECT_EQ(readingLog.opens().back(), core::TextReadChoice{});
    EXPECT_TRUE(checked("Delimiter", "Automatic"));
    EXPECT_EQ(fact(commands, "Delimiter"), "Comma");
    ASSERT_TRUE(open(first));
    EXPECT_EQ(readingLog.opens().back(), pipeLatin);
    EXPECT_TRUE(checked("Delimiter", "Pipe"));

    // A format that reads no text has no menu and no reading facts.
    ASSERT_TRUE(open(squares));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_FALSE(factNames(commands).contains("Delimiter"));
    EXPECT_EQ(readingLog.opens().size(), 5u);
}

} // namespace
