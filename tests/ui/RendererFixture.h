// A shown TableRenderer and the user gestures the tests drive it with.
#pragma once

#include "TestTables.h"

#include "ui/TableRenderer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace bso::ui::test {

// The window owns the renderer and, through it, the view, so both go when the fixture does and the
// raw pointers must not outlive it.
struct RendererFixture {
    QWidget window;
    TableRenderer* renderer = nullptr;
    QTableView* view = nullptr;

    explicit RendererFixture(QSize size = QSize(640, 420))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        renderer = new TableRenderer(&window);
        layout->addWidget(renderer);
        window.resize(size);
        window.show();
        // EXPECT and not ASSERT, because a constructor cannot return early with a fatal failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view = renderer->findChild<QTableView*>();
        // The clipboard is shared by the whole process. A known text lets a test tell that nothing
        // was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("<untouched>"));
    }

    QHeaderView* header() const { return view->horizontalHeader(); }

    void clickHeader(int logicalColumn)
    {
        // The position is relative to the viewport, so scrolling and moved columns are accounted
        // for. A section at 100 that is 80 wide is clicked at 140.
        const int x = header()->sectionViewportPosition(logicalColumn) + header()->sectionSize(logicalColumn) / 2;
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header()->height() / 2));
    }

    // Clicks the cell at a view row and view (logical proxy) column.
    void clickCell(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QModelIndex index = view->model()->index(row, column);
        // Must come before visualRect, whose result for a cell scrolled out of view would lie
        // outside the viewport.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    }

    QStringList viewColumn(int column) const
    {
        // Reads the view's own model, so the texts come in the row order on screen.
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, column).data().toString();
        return out;
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
};

} // namespace bso::ui::test
