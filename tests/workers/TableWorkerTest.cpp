// The parse worker: one parse per worker on its own thread, the 64 MiB limit
// and byte-order mark of byte parsers, parser exceptions, column typing, and
// interruption before and during a parse.
#include "TestFiles.h"
#include "WorkerFixture.h"
#include "WorkerGate.h"

#include "parsers/csv/CsvParser.h"
#include "parsers/sqlite/SqliteParser.h"

#include <QFile>

#include <future>
#include <stdexcept>

namespace bso::workers::test {
namespace {

// A byte parser that reports what it was given: the input's length as the
// one cell of a one-column table and its first bytes as the only "table name".
class EchoParser : public core::ITableParser {
public:
    // The result describes the input, so a test can read off what bytes the worker really handed
    // over. The name and credit are not set here; when they show up in a result, the worker has
    // added them.
    core::TableParseResult parse(const core::ParseInput& input) override
    {
        core::TableParseResult result;
        result.ok = true;
        result.table = std::make_shared<core::TableData>();
        // Declared as String although the cell holds digits, so a different type in the finished
        // result must come from the worker.
        result.table->columns = {{"length", core::ColumnType::String}};
        result.table->rows = {{std::to_string(input.bytes.size())}};
        // Input shorter than eight bytes is taken whole, and empty input gives an empty string.
        result.tables = {std::string(input.bytes.substr(0, 8))};
        return result;
    }
    // Bytes makes the worker read the file itself and pass its content to parse().
    core::ParseInputKind input_kind() const override { return core::ParseInputKind::Bytes; }
    std::string format_name() const override { return "Echo"; }
    std::string library_credit() const override { return "echo credit"; }
};

// Fails or throws as configured, with a table of numbers in every case.
class ScriptedParser : public EchoParser {
public:
    enum class Outcome { Ok, Failed, ThrowsStd, ThrowsInt };
    explicit ScriptedParser(Outcome outcome)
        : outcome(outcome)
    {
    }

    // The throwing outcomes leave before any result exists. Ok and Failed return the same table
    // and differ only in ok and error, so a test can tie a difference in typing to success alone.
    core::TableParseResult parse(const core::ParseInput& input) override
    {
        if (outcome == Outcome::ThrowsStd)
            throw std::runtime_error("boom");
        // An int is not a std::exception, so it gets past a handler for that type and needs a
        // catch-all.
        if (outcome == Outcome::ThrowsInt)
            throw 42;
        core::TableParseResult result = EchoParser::parse(input);
        result.table->rows = {{"12"}, {"7"}};
        result.ok = outcome == Outcome::Ok;
        result.error = result.ok ? "" : "parser said no";
        return result;
    }

private:
    Outcome outcome;
};

class TableWorkerTest : public WorkerFixture {
protected:
    // Wires the worker as the viewer does and runs it to its end.
    std::shared_ptr<const core::TableParseResult> parse(std::unique_ptr<core::ITableParser> parser,
                                                         const QString& path, const QString& tableName = "sheet")
    {
        // 17 is just a recognisable number that must come back unchanged as argument 2 of
        // parseCompleted.
        auto* worker = new TableWorker(std::move(parser), path, tableName, 17);
        ParseSignals mirror(worker);
        QSignalSpy completed(&mirror, &ParseSignals::parseCompleted);
        WorkerHost& h = hostParse(worker);
        h.start();
        // The signals are counted only once the worker is gone, so a second parseCompleted would
        // be noticed too.
        EXPECT_TRUE(h.waitUntilGone());
        if (completed.count() != 1) {
            // ASSERT macros need a function returning void, so the failure is recorded by hand and
            // null returned. Callers check for null before using the result.
            ADD_FAILURE() << "parseCompleted came " << completed.count() << " times";
            return nullptr;
        }
        EXPECT_EQ(completed.at(0).at(1).toString(), tableName);
        EXPECT_EQ(completed.at(0).at(2).toInt(), 17);
        return completed.at(0).at(0).value<std::shared_ptr<const core::TableParseResult>>();
    }

    // The viewer's wiring: the thread's start runs the one parse. A gate made
    // before this call holds the thread before the parse starts.
    WorkerHost& hostParse(TableWorker* worker, std::unique_ptr<WorkerGate>* gateAtStart = nullptr)
    {
        WorkerHost& h = host(worker);
        // Order matters: the slots of one signal run in the order they were connected, so the gate
        // is set up before doParse is connected.
        if (gateAtStart)
            *gateAtStart = WorkerGate::atThreadStart(h.thread());
        QObject::connect(h.thread(), &QThread::started, worker, &TableWorker::doParse);
        // A parse worker ends by itself after its one parse, which is why the tests wait for it
        // without asking for a shutdown.
        h.expectSelfDeletion();
        return h;
    }

    static QString fileWith(const QString& name, const QByteArray& content)
    {
        const QString path = freshPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The file is flushed and closed when QFile goes out of scope, before the caller hands the
        // path to a worker.
        file.write(content);
        return path;
    }

    // A file of the given size without writing its bytes: the tail is a hole.
    static QString sparseFile(const QString& name, qint64 size)
    {
        const QString path = freshPath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The extended part reads back as zero bytes, so the parser sees eight NULs at the head of
        // exact.bin.
        file.resize(size);
        return path;
    }
};

TEST_F(TableWorkerTest, HandsAByteParserTheFileUpTo64MiB)
{
    struct Case {
        QString path;
        bool ok;
        std::string error;
        std::string length; // what the parser saw
        std::string head;
        // Counts the bytes on disk, including a byte-order mark the parser never sees: bom.csv has
        // 6 bytes, of which the parser gets 3. It stays 0 for a file refused for its size.
        int64_t fileBytes;
    };
    // 64 * 1024 * 1024. The limit itself is still accepted and one byte more is refused.
    const qint64 limit = 67108864;
    // Two of the mark's three bytes are not a mark and are passed on unchanged. The literal for
    // bom.csv is split because the hex escape would otherwise swallow the following "a" as another
    // digit.
    const Case cases[] = {
        {sparseFile("exact.bin", limit), true, "", std::to_string(limit), std::string(8, '\0'), limit},
        {sparseFile("over.bin", limit + 1), false, "File too large (> 64 MB)", "", "", 0},
        {fileWith("half-bom.csv", "\xEF\xBB"), true, "", "2", "\xEF\xBB", 2},
        {fileWith("bom-only.csv", "\xEF\xBB\xBF"), true, "", "0", "", 3},
        {fileWith("bom.csv", "\xEF\xBB\xBF" "a,b"), true, "", "3", "a,b", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto result = parse(std::make_unique<EchoParser>(), c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok, c.ok);
        EXPECT_EQ(result->error, c.error);
        EXPECT_EQ(result->fileBytes, c.fileBytes);
        // The parser's own output is compared only for accepted files; a refused one never reached
        // the parser.
        if (c.ok) {
            EXPECT_EQ(result->table->rows.at(0).at(0), c.length);
            EXPECT_EQ(result->tables.at(0), c.head);
            EXPECT_EQ(result->formatName, "Echo");
            EXPECT_EQ(result->libraryCredit, "echo credit");
        }
    }
}

TEST_F(TableWorkerTest, AnUnreadableFileIsReported)
{
    auto result = parse(std::make_unique<EchoParser>(), freshPath("does-not-exist.csv"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error.rfind("Could not open file: ", 0), 0u) << result->error;
    // Longer than the prefix alone, so some reason must follow it.
    EXPECT_GT(result->error.size(), std::string("Could not open file: ").size());
}

TEST_F(TableWorkerTest, ParserExceptionsBecomeFailedResults)
{
    const std::pair<ScriptedParser::Outcome, std::string> cases[] = {
        {ScriptedParser::Outcome::ThrowsStd, "Parser exception: boom"},
        {ScriptedParser::Outcome::ThrowsInt, "Parser threw an unknown exception"},
    };
    const QString path = fileWith("any.csv", "a\n1\n");
    for (const auto& [outcome, error] : cases) {
        auto result = parse(std::make_unique<ScriptedParser>(outcome), path);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, error);
        EXPECT_EQ(result->formatName, "Echo");
        EXPECT_EQ(result->libraryCredit, "echo credit");
        // "a\n1\n" is 4 bytes. The file was read before the parser threw, so the size is known
        // even in the failed result.
        EXPECT_EQ(result->fileBytes, 4);
    }
}

TEST_F(TableWorkerTest, OnlySuccessfulByteParsesAreTyped)
{
    // The content does not matter here, because ScriptedParser returns its own rows "12" and "7".
    const QString path = fileWith("numbers.csv", "n\n12\n7\n");
    auto typed = parse(std::make_unique<ScriptedParser>(ScriptedParser::Outcome::Ok), path);
    ASSERT_TRUE(typed && typed->ok);
    // The parser declared String; since both cells are whole numbers, the worker changed the
    // column to Integer.
    EXPECT_EQ(typed->table->columns.at(0).type, core::ColumnType::Integer);
    auto failed = parse(std::make_unique<ScriptedParser>(ScriptedParser::Outcome::Failed), path);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "parser said no");
    // The same rows as above, but the parse failed, so the declared type stays.
    EXPECT_EQ(failed->table->columns.at(0).type, core::ColumnType::String);
}

TEST_F(TableWorkerTest, RealParsersOfBothKinds)
{
    auto csv = parse(std::make_unique<parsers::CsvParser>(0), smallCsvPath());
    ASSERT_TRUE(csv && csv->ok) << (csv ? csv->error : "");
    EXPECT_EQ(csv->table->rows.size(), static_cast<size_t>(kSmallCsvRows));
    EXPECT_EQ(csv->table->columns.at(0).type, core::ColumnType::Integer) << "typed by the worker";
    EXPECT_EQ(csv->fileBytes, QFile(smallCsvPath()).size());

    // No table named: the database's tables are listed.
    auto sqlite = parse(std::make_unique<parsers::SqliteParser>(), databasePath(), "");
    ASSERT_TRUE(sqlite && sqlite->ok) << (sqlite ? sqlite->error : "");
    EXPECT_NE(std::find(sqlite->tables.begin(), sqlite->tables.end(), "items"), sqlite->tables.end());
    EXPECT_EQ(sqlite->fileBytes, 0) << "a database is never read by the worker";
    EXPECT_FALSE(sqlite->table);
}

TEST_F(TableWorkerTest, InterruptionBeforeTheParseEndsTheWorkerSilently)
{
    auto* worker = new TableWorker(std::make_unique<EchoParser>(), smallCsvPath(), "", 1);
    ParseSignals mirror(worker);
    QSignalSpy completed(&mirror, &ParseSignals::parseCompleted);
    std::unique_ptr<WorkerGate> gate;
    WorkerHost& h = hostParse(worker, &gate);
    h.start();
    // Once the gate holds the thread, it has started but doParse has not run. The interruption
    // therefore falls between the two, whatever the timing.
    ASSERT_TRUE(gate->waitUntilHeld());
    h.thread()->requestInterruption();
    gate->release();
    ASSERT_TRUE(h.waitUntilGone());
    EXPECT_EQ(completed.count(), 0);
}

// Blocks inside parse() until the test lets it finish.
class BlockingParser : public EchoParser {
public:
    // inside tells the test that parse() has been entered, and finish tells parse() that it may go
    // on.
    BlockingParser(std::shared_ptr<std::promise<void>> inside, std::shared_future<void> finish)
        : inside(std::move(inside))
        , finish(std::move(finish))
    {
    }
    core::TableParseResult parse(const core::ParseInput& input) override
    {
        // A promise can be set only once, so one BlockingParser serves a single parse.
        inside->set_value();
        finish.wait();
        return EchoParser::parse(input);
    }

private:
    std::shared_ptr<std::promise<void>> inside;
    std::shared_future<void> finish;
};

TEST_F(TableWorkerTest, InterruptionDuringTheParseSuppressesTheResult)
{
    auto inside = std::make_shared<std::promise<void>>();
    // The future is taken before the parser goes to the worker, and the test waits on it without
    // touching the promise again.
    auto insideSignal = inside->get_future();
    std::promise<void> finish;
    auto* worker = new TableWorker(std::make_unique<BlockingParser>(inside, finish.get_future().share()),
                                   smallCsvPath(), "", 1);
    ParseSignals mirror(worker);
    QSignalSpy completed(&mirror, &ParseSignals::parseCompleted);
    WorkerHost& h = hostParse(worker);
    h.start();
    // Kept in a variable instead of asserted at once, so that the parser is released below even if
    // it was entered too late or not at all.
    const bool entered = insideSignal.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (entered)
        h.thread()->requestInterruption();
    // Comes after the interruption request, so the request is already on record when parse()
    // returns its otherwise good result.
    finish.set_value();
    ASSERT_TRUE(entered);
    ASSERT_TRUE(h.waitUntilGone());
    EXPECT_EQ(completed.count(), 0);
}

} // namespace
} // namespace bso::workers::test
