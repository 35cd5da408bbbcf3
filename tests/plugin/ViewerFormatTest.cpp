// A format the viewer has never heard of, registered by this test alone: the
// viewer routes it, pages it and credits it from its descriptor, with no
// line of the viewer naming it.
#include "plugin/Brisolo.h"

#include "contract/HostProtocol.h"
#include "contract/ViewOptions.h"
#include "HostCommands.h"
#include "core/ParserRegistry.h"
#include "host/ViewerProbe.h"

#include <QBoxLayout>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bso;

// Rows n = 1..kRows with their squares, made up on request.
class SquaresSource : public core::ITableSource {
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

    ViewerProbe probe(&host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 1 && probe.total().has_value(); }, 30000))
        << qPrintable(probe.statusText());
    const qint64 pageRows = probe.rows().size();
    ASSERT_GT(pageRows, 0);
    EXPECT_EQ(probe.columns(), QStringList({"n", "square"}));
    EXPECT_EQ(*probe.total(), SquaresSource::kRows);
    EXPECT_EQ(*probe.pages(), (SquaresSource::kRows + pageRows - 1) / pageRows);
    EXPECT_EQ(fact(commands, "Format"), "Squares");
    EXPECT_EQ(fact(commands, "Library"), "Squares engine (test)");

    probe.pageButton(ViewerProbe::Next)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 2; }, 30000));
    EXPECT_EQ(*probe.page(), 2);
    EXPECT_EQ(probe.rows().at(0).toArray().at(0).toString(), QString::number(pageRows + 1));

    probe.pageButton(ViewerProbe::Last)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsReported(commands) == 3; }, 30000));
    const QJsonArray rows = probe.rows();
    EXPECT_EQ(rows.last().toArray().at(1).toString(), QString::number(SquaresSource::kRows * SquaresSource::kRows));
    EXPECT_EQ(fact(commands, "Library"), "Squares engine (test)") << "the credit never changes while paging";
}

} // namespace
