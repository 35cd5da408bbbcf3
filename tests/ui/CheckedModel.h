// Attaches Qt's QAbstractItemModelTester to a model, which checks the
// model's invariants on every signal and aborts on a violation.
//
// The tester of Qt 6.4 calls fetchMore() from its own slots, in the middle
// of the signal it is checking. A model that really fetches then starts a
// nested insertion inside the emission of another change, which the tester
// reports against itself and which confuses a proxy listening to the same
// signal. Checked<> ignores fetchMore() while any checked model is emitting,
// so the tester checks exactly the changes the test drives.
#pragma once

#include <QAbstractItemModelTester>

#include <memory>

namespace bso::ui::test {

inline int& emittingDepth()
{
    static int depth = 0;
    return depth;
}

template<typename Model>
class Checked : public Model {
public:
    Checked()
    {
        forEachSignal([this](auto signal) { QObject::connect(this, signal, this, [] { ++emittingDepth(); }); });
        tester = std::make_unique<QAbstractItemModelTester>(this, QAbstractItemModelTester::FailureReportingMode::Fatal);
        forEachSignal([this](auto signal) { QObject::connect(this, signal, this, [] { --emittingDepth(); }); });
    }
    ~Checked() override { tester.reset(); }

    void fetchMore(const QModelIndex& parent) override
    {
        if (emittingDepth() > 0)
            return;
        Model::fetchMore(parent);
    }

private:
    template<typename F>
    static void forEachSignal(F connectOne)
    {
        connectOne(&QAbstractItemModel::modelAboutToBeReset);
        connectOne(&QAbstractItemModel::modelReset);
        connectOne(&QAbstractItemModel::rowsAboutToBeInserted);
        connectOne(&QAbstractItemModel::rowsInserted);
        connectOne(&QAbstractItemModel::rowsAboutToBeRemoved);
        connectOne(&QAbstractItemModel::rowsRemoved);
        connectOne(&QAbstractItemModel::rowsAboutToBeMoved);
        connectOne(&QAbstractItemModel::rowsMoved);
        connectOne(&QAbstractItemModel::columnsAboutToBeInserted);
        connectOne(&QAbstractItemModel::columnsInserted);
        connectOne(&QAbstractItemModel::columnsAboutToBeRemoved);
        connectOne(&QAbstractItemModel::columnsRemoved);
        connectOne(&QAbstractItemModel::layoutAboutToBeChanged);
        connectOne(&QAbstractItemModel::layoutChanged);
        connectOne(&QAbstractItemModel::dataChanged);
        connectOne(&QAbstractItemModel::headerDataChanged);
    }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace bso::ui::test
