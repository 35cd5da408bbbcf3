// The viewer reaches the workers by slot name and argument type name, so the
// workers' meta-objects are an interface: every method, in index order, with
// its exact signature and parameter names.
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/TableWorker.h"
#include "workers/WorkerMetaTypes.h"

#include <QMetaMethod>
#include <QMetaType>

#include <gtest/gtest.h>

namespace bso::workers::test {
namespace {

// One row of an expected table; its place in the list is the method's index past methodOffset().
struct ExpectedMethod {
    QMetaMethod::MethodType kind;
    const char* signature;
    const char* parameterNames; // comma-separated
};

// Compares the methods a class declares itself, by index. moc numbers signals before slots, so the
// tables list the signals first, whatever their order in the header.
void expectMethods(const QMetaObject& meta, const char* className, const std::vector<ExpectedMethod>& expected)
{
    EXPECT_STREQ(meta.className(), className);
    // methodCount() includes the methods inherited from QObject, such as deleteLater(); the
    // class's own ones start at methodOffset().
    const int offset = meta.methodOffset();
    // A mismatch returns from this helper, so the loop cannot ask for an index past the end. A
    // default argument would also change the count, because moc adds an entry for each argument
    // that may be left out.
    ASSERT_EQ(meta.methodCount() - offset, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta.method(offset + static_cast<int>(i));
        EXPECT_EQ(method.methodType(), expected[i].kind) << expected[i].signature;
        // methodSignature() is normalized: no blank after a comma, and a const reference reduced
        // to its plain type. The tables have to spell signatures the same way.
        EXPECT_EQ(method.methodSignature().toStdString(), expected[i].signature) << "method " << i;
        // The names are joined by a bare comma, so the tables hold them without blanks.
        EXPECT_EQ(method.parameterNames().join(',').toStdString(), expected[i].parameterNames)
            << expected[i].signature;
    }
}

constexpr auto Signal = QMetaMethod::Signal;
constexpr auto Slot = QMetaMethod::Slot;

TEST(WorkerMetaObject, TableWorker)
{
    // The type reads core::TableParseResult without bso:: because moc copies the spelling of the
    // declaration and resolves no namespaces. The test program's main() registers the same type
    // under its full name.
    expectMethods(TableWorker::staticMetaObject, "bso::workers::TableWorker",
                  {{Signal, "parseCompleted(std::shared_ptr<const core::TableParseResult>,QString,int)",
                    "result,tableName,generation"},
                   {Slot, "doParse()", ""}});
}

TEST(WorkerMetaObject, SourceWorker)
{
    // Adding or removing a method fails at the count, before any row is compared; swapping two
    // slots reports just those two rows. Adjacent literals form one string, so a signature split
    // over two source lines must not gain a blank at the break.
    expectMethods(
        SourceWorker::staticMetaObject, "bso::workers::SourceWorker",
        {{Signal,
          "openCompleted(uint64_t,uint64_t,bool,QString,std::vector<bso::core::ColumnMeta>,bool,"
          "std::vector<bso::core::SourceFact>)",
          "viewGen,opGen,ok,error,columns,canSort,readingFacts"},
         {Signal, "pageReady(uint64_t,uint64_t,std::shared_ptr<const bso::core::PageResult>)", "viewGen,opGen,result"},
         {Signal, "sortCompleted(uint64_t,uint64_t,bool,QString,qlonglong)", "viewGen,opGen,ok,error,total"},
         {Signal, "refetchRowsCompleted(uint64_t,uint64_t,std::vector<std::pair<int,bso::core::RefetchResult>>)",
          "viewGen,copyRequestId,results"},
         {Signal, "indexProgress(uint64_t,qlonglong,bool,QString)", "viewGen,totalRows,isComplete,error"},
         {Signal, "searchProgress(uint64_t,uint64_t,std::shared_ptr<const bso::core::SearchProgress>)",
          "viewGen,opGen,progress"},
         {Signal, "readingChanged(uint64_t,bso::core::ReadingChange,std::vector<bso::core::SourceFact>)",
          "viewGen,change,readingFacts"},
         {Signal, "cellRead(uint64_t,uint64_t,std::shared_ptr<const bso::core::CellContent>)",
          "viewGen,requestId,cell"},
         {Signal, "saveProgress(uint64_t,uint64_t,qlonglong,qlonglong,bool,bso::core::FailureKind,QString)",
          "viewGen,saveId,rows,total,complete,failure,error"},
         {Signal,
          "profileProgress(uint64_t,uint64_t,std::shared_ptr<const bso::core::ColumnProfile>,bso::core::FailureKind,"
          "QString)",
          "viewGen,profileId,profile,failure,error"},
         {Slot, "openDescriptor(uint64_t,uint64_t,bso::workers::SourceOpenDescriptor)", "viewGen,opGen,desc"},
         {Slot, "open(uint64_t,uint64_t,QString,QString)", "viewGen,opGen,path,tableName"},
         {Slot, "first(uint64_t,uint64_t,int)", "viewGen,opGen,pageSize"},
         {Slot, "next(uint64_t,uint64_t,bso::core::PageToken,int)", "viewGen,opGen,token,pageSize"},
         {Slot, "prev(uint64_t,uint64_t,bso::core::PageToken,int)", "viewGen,opGen,token,pageSize"},
         {Slot, "last(uint64_t,uint64_t,int,qlonglong)", "viewGen,opGen,pageSize,knownTotal"},
         {Slot, "sort(uint64_t,uint64_t,size_t,bool,bso::core::TextOrder)", "viewGen,opGen,column,ascending,text"},
         {Slot, "refetchRows(uint64_t,uint64_t,std::vector<std::pair<int,bso::core::RefetchKey>>)",
          "viewGen,copyRequestId,rowKeys"},
         {Slot, "shutdown()", ""},
         {Slot, "indexSlice(uint64_t)", "viewGen"}});
}

TEST(WorkerMetaObject, CountWorker)
{
    // Three rows, so methodCount() must be methodOffset() + 3: countCompleted at offset 0, count
    // at 1 and shutdown at 2. WorkerHost invokes "shutdown" by this name, which no compiler
    // checks.
    expectMethods(CountWorker::staticMetaObject, "bso::workers::CountWorker",
                  {{Signal, "countCompleted(uint64_t,bool,QString,qlonglong)", "viewGen,ok,error,total"},
                   {Slot, "count(uint64_t,QString,QString)", "viewGen,path,tableName"},
                   {Slot, "shutdown()", ""}});
}

// A queued call copies its arguments through QMetaType, and a call by name finds the type by its
// string at run time. Each string must therefore lead to the very type the C++ code uses.
TEST(WorkerMetaObject, CrossThreadTypesAreKnownByName)
{
    // Registration has to come before the lookups below; calling it here keeps the test
    // independent of what main() has set up.
    registerWorkerMetatypes();
    registerWorkerMetatypes(); // a second call changes nothing
    // RowKeyList and RowRefetchList stand beside the spelled-out vectors of pairs, so the test
    // also fails if an alias comes to mean another type.
    const std::pair<const char*, QMetaType> types[] = {
        {"std::shared_ptr<const bso::core::PageResult>", QMetaType::fromType<std::shared_ptr<const core::PageResult>>()},
        {"std::shared_ptr<const bso::core::CellContent>",
         QMetaType::fromType<std::shared_ptr<const core::CellContent>>()},
        {"std::vector<bso::core::ColumnMeta>", QMetaType::fromType<std::vector<core::ColumnMeta>>()},
        {"std::vector<bso::core::SourceFact>", QMetaType::fromType<std::vector<core::SourceFact>>()},
        {"bso::core::PageToken", QMetaType::fromType<core::PageToken>()},
        {"bso::core::ReadingChange", QMetaType::fromType<core::ReadingChange>()},
        {"std::vector<std::pair<int,bso::core::RefetchKey>>", QMetaType::fromType<RowKeyList>()},
        {"std::vector<std::pair<int, bso::core::RefetchResult>>", QMetaType::fromType<RowRefetchList>()},
        {"bso::workers::SourceOpenDescriptor", QMetaType::fromType<SourceOpenDescriptor>()},
        {"std::shared_ptr<const bso::core::ColumnProfile>",
         QMetaType::fromType<std::shared_ptr<const core::ColumnProfile>>()},
        {"bso::core::FailureKind", QMetaType::fromType<core::FailureKind>()},
    };
    // An unregistered name yields an invalid QMetaType, which equals none of the valid types in
    // the table, so a forgotten registration shows up here under its name.
    for (const auto& [name, type] : types)
        EXPECT_EQ(QMetaType::fromName(name), type) << name;
}

} // namespace
} // namespace bso::workers::test
