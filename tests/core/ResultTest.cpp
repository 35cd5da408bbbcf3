// A failed result record always says a kind, whether it was made from a
// Failure or filled by hand, and what it says is read back the same way.
#include "core/Result.h"
#include "core/TableRecords.h"

#include <gtest/gtest.h>

namespace bso::core {
namespace {

TEST(Result, ARecordAndItsFailureAlwaysAgree)
{
    const PageResult made = failedRecord<PageResult>(FailureKind::None, "lost");
    EXPECT_FALSE(made.ok);
    EXPECT_EQ(made.failure, FailureKind::Io) << "a failure without a kind is an I/O failure";
    EXPECT_EQ(made.error, "lost");

    PageResult notOk; // ok false, no kind: still a failure
    PageResult fine;
    fine.ok = true;
    SearchProgress textOnly;
    textOnly.error = "index failed";
    SearchProgress running;
    const struct {
        const char* what;
        Failure read;
        FailureKind kind;
    } cases[] = {
        {"a page not ok without a kind", failureOf(notOk), FailureKind::Io},
        {"a page that worked", failureOf(fine), FailureKind::None},
        {"a progress report with a text only", failureOf(textOnly), FailureKind::Io},
        {"a progress report without either", failureOf(running), FailureKind::None},
        {"a cancelled sort", failureOf(failedRecord<SortResult>(FailureKind::Cancelled, "Cancelled")),
         FailureKind::Cancelled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read.kind, c.kind) << c.what;
    EXPECT_EQ(failureOf(textOnly).text, "index failed");
}

TEST(Result, HoldsAValueOrAFailureThatIsOne)
{
    const Result<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 7);
    const Result<int> failed = Failure{FailureKind::None, "no kind given"};
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().kind, FailureKind::Io);
    EXPECT_EQ(failed.failure().text, "no kind given");
}

} // namespace
} // namespace bso::core
