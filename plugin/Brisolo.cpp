#include "plugin/Brisolo.h"

#include "contract/DllPath.h"
#include "contract/ViewOptions.h"

#include "core/Budgets.h"
#include "ui/ActionRegistry.h"
#include "ui/CellDetailPane.h"
#include "ui/Icons.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableListDelegate.h"
#include "ui/TableRenderer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleHints>

using bso::ui::ActionRegistry;

namespace {

// A document: a rounded frame with three lines of text.
const char kTextViewIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<rect x=\"4.5\" y=\"3.5\" width=\"15\" height=\"17\" rx=\"2.5\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.6\"/>"
    "<path d=\"M8 8.5h8M8 12h8M8 15.5h5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.6\" "
    "stroke-linecap=\"round\"/>"
    "</svg>";

struct Palette {
    const char* background;
    const char* border;
    const char* input;
    const char* text;
    const char* accent;
};

Palette paletteFor(bool dark)
{
    if (dark)
        return {"#1E1E1E", "#333333", "#1E1E1E", "#EEEEEE", "#0288D1"};
    return {"#F5F5F5", "#E0E0E0", "#FFFFFF", "#212121", "#0288D1"};
}

bool systemIsDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark)
        return true;
#endif
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

Brisolo::Brisolo(QWidget* parent)
    : ViewerBase(parent)
    , session(std::make_unique<bso::session::ViewSession>())
{
    qDebug() << "[Brisolo]" << this;
}

Brisolo::~Brisolo()
{
    forgetDeletedWidgets();
    cancelPending();
    session->shutdown();
    deleteHostedWidgets();
    qDebug() << "[Brisolo]"
             << "~" << this;
}

void Brisolo::guardWidgets()
{
    hostedWidgets = {searchBar, tableCombo, statusBar, pageBar, renderer, detailPane, tableArea, stack};
}

void Brisolo::forgetDeletedWidgets()
{
    // A host that tears its window down may delete the widgets it holds in
    // its layouts before it deletes the viewer.
    auto forget = [this](auto*& field) {
        for (const QPointer<QObject>& guard : hostedWidgets) {
            if (guard.data() == field)
                return;
        }
        field = nullptr;
    };
    forget(searchBar);
    forget(tableCombo);
    forget(statusBar);
    forget(pageBar);
    forget(renderer);
    forget(detailPane);
    forget(tableArea);
    forget(stack);
}

void Brisolo::deleteHostedWidgets()
{
    // Widgets added to the host's layouts were reparented to the host's
    // widget; they belong to this viewer all the same and leave with it.
    delete textViewBtn.data();
    for (auto it = hostedWidgets.rbegin(); it != hostedWidgets.rend(); ++it)
        delete it->data();
    hostedWidgets.clear();
    searchBar = nullptr;
    tableCombo = nullptr;
    statusBar = nullptr;
    pageBar = nullptr;
    renderer = nullptr;
    detailPane = nullptr;
    tableArea = nullptr;
    stack = nullptr;
}

QString Brisolo::name() const { return QStringLiteral("Brisolo"); }

QSize Brisolo::getContentSize() const
{
    double ratio = 1.0;
    if (options() && options()->dpr() > 0)
        ratio = options()->dpr();
    else if (dpr > 0)
        ratio = dpr;
    return QSize(qRound(960 * ratio), qRound(600 * ratio));
}

void Brisolo::onCopyTriggered()
{
    // A text field with the focus copies its own selection.
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
        if (edit->hasSelectedText())
            edit->copy();
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        if (text->textCursor().hasSelection())
            text->copy();
        return;
    }
    if (renderer && stack && stack->currentWidget() == tableArea)
        renderer->copyToClipboard();
}

void Brisolo::updateTextViewActionEnabled(bool enabled)
{
    if (textViewBtn)
        textViewBtn->setEnabled(enabled);
    if (actions) {
        if (QAction* action = actions->action(QStringLiteral("Brisolo.viewText")))
            action->setEnabled(enabled);
    }
}

void Brisolo::init()
{
    if (renderer)
        return;
    qRegisterMetaType<QList<std::pair<QString, QString>>>("QVector<QPair<QString, QString>>");

    searchBar = new bso::ui::SearchBar(this);
    tableCombo = new QComboBox(this);
    tableCombo->setObjectName(QStringLiteral("tableList"));
    tableCombo->setItemDelegate(new bso::ui::TableListDelegate(tableCombo));
    tableCombo->hide();
    connect(tableCombo, &QComboBox::activated, this, &Brisolo::onTableComboChanged);
    updateTableComboGeometry();

    statusBar = new bso::ui::StatusBar(this);
    pageBar = new bso::ui::PageBar(this);
    pageBar->hide();
    renderer = new bso::ui::TableRenderer(this);

    const QString dllPath = vantor::getDLLPath();
    if (dllPath.isEmpty())
        qDebug() << "[Brisolo]"
                 << "get DLL path failed" << dllPath;
    else
        QCoreApplication::addLibraryPath(dllPath);

    setUpCellDetail();
    stack = new QStackedLayout;
    stack->addWidget(tableArea);
    guardWidgets();

    connect(renderer, &bso::ui::TableRenderer::requestFilter, searchBar, &bso::ui::SearchBar::setText);
    connect(renderer, &bso::ui::TableRenderer::currentItemChanged, this, &Brisolo::onCurrentItemChanged);
    connect(renderer, &bso::ui::TableRenderer::filterCountChanged, this, [this](int matches) {
        statusBar->setFilterMatchCount(matches, !searchBar->text().isEmpty());
    });
    connect(renderer->horizontalHeader(), &QHeaderView::sectionClicked, this, &Brisolo::onSortClicked);
    connect(statusBar, &bso::ui::StatusBar::cancelSortRequested, this, &Brisolo::cancelSort);
    connect(pageBar, &bso::ui::PageBar::firstClicked, this, &Brisolo::onFirstPageClicked);
    connect(pageBar, &bso::ui::PageBar::prevClicked, this, &Brisolo::onPrevPageClicked);
    connect(pageBar, &bso::ui::PageBar::nextClicked, this, &Brisolo::onNextPageClicked);
    connect(pageBar, &bso::ui::PageBar::lastClicked, this, &Brisolo::onLastPageClicked);
    connect(renderer, &bso::ui::TableRenderer::pageUpRequested, this, [this] { movePageFromEdge(true); });
    connect(renderer, &bso::ui::TableRenderer::pageDownRequested, this, [this] { movePageFromEdge(false); });
    connect(renderer, &bso::ui::TableRenderer::copyRefetchIncomplete, this, [this](int failedRows) {
        if (failedRows < 0) {
            statusBar->setValueText(tr("Copy failed: %1 MiB payload budget exceeded").arg(bso::core::kCopyBudgetMiB));
            noteFailure(bso::core::FailureKind::OverBudget);
        } else {
            statusBar->setValueText(tr("Copy incomplete: %1 truncated row(s) could not be refreshed").arg(failedRows));
        }
    });
    connect(renderer, &bso::ui::TableRenderer::refetchRowsRequested, this,
            [this](uint64_t copyRequestId, bool, const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys) {
                session->refetch(copyRequestId, rowKeys);
            });
    connectSession();
    setUpReadingMenu();

    actions = std::make_unique<ActionRegistry>(this);
    ini().sync();
    actions->loadShortcuts(ini());
    registerActions();
    connectSearch();
    pageBar->setShortcutHints(actions->shortcutNativeText(QStringLiteral("Brisolo.pageFirst")),
                              actions->shortcutNativeText(QStringLiteral("Brisolo.pagePrev")),
                              actions->shortcutNativeText(QStringLiteral("Brisolo.pageNext")),
                              actions->shortcutNativeText(QStringLiteral("Brisolo.pageLast")));
    writeSettingsDefaults();
    readSearchSettings();
}

void Brisolo::registerActions()
{
    actions->registerAction(QStringLiteral("Brisolo.find"), tr("Find"), QKeySequence(QKeySequence::Find),
                            [this] { searchBar->focusFilter(); },
                            false);
    actions->registerAction(QStringLiteral("Brisolo.copy"), tr("Copy"), QKeySequence(QKeySequence::Copy),
                            [this] { onCopyTriggered(); }, false);
    actions->registerAction(QStringLiteral("Brisolo.viewText"), tr("View in Text viewer"),
                            QKeySequence(QStringLiteral("Ctrl+Alt+T"), QKeySequence::NativeText),
                            [this] { onTextViewBtnClicked(); }, false);
    actions->registerAction(QStringLiteral("Brisolo.pageFirst"), tr("First page"),
                            QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { onFirstPageClicked(); }, false);
    actions->registerAction(QStringLiteral("Brisolo.pagePrev"), tr("Previous page"),
                            QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { onPrevPageClicked(); }, false);
    actions->registerAction(QStringLiteral("Brisolo.pageNext"), tr("Next page"),
                            QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { onNextPageClicked(); }, false);
    actions->registerAction(QStringLiteral("Brisolo.pageLast"), tr("Last page"),
                            QKeySequence(Qt::CTRL | Qt::Key_End), [this] { onLastPageClicked(); }, false);
    QAction* reading = actions->registerAction(QStringLiteral("Brisolo.readingOptions"), tr("Reading options"),
                                               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
                                               [this] { statusBar->showFormatMenu(); }, false);
    reading->setEnabled(false);
}

void Brisolo::writeSettingsDefaults()
{
    QSettings& s = ini();
    if (!s.contains(QStringLiteral("page_rows")) && !s.contains(QStringLiteral("Brisolo/page_rows")))
        s.setValue(QStringLiteral("page_rows"), 500);
    const bool showRowIndex = s.value(QStringLiteral("row_index_b"), true).toBool();
    if (!s.contains(QStringLiteral("row_index_b")))
        s.setValue(QStringLiteral("row_index_b"), true);
    actions->saveDefaultsIfMissing(s);
    s.sync();
    if (s.status() != QSettings::NoError)
        reportSettingsWrite("failed to write initial configuration to");

    renderer->setCopyAction(actions->action(QStringLiteral("Brisolo.copy")));
    renderer->setShowRowIndex(showRowIndex);
    updateTextViewActionEnabled(!hostPath.isEmpty());
}

void Brisolo::loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout)
{
    init();
    if (layout && layout->indexOf(searchBar) < 0) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(qRound(6 * dpr));
        layout->addWidget(searchBar, 0);
        layout->addLayout(stack, 1);
        layout->addWidget(pageBar, 0);
        layout->addWidget(statusBar, 0);
    }
    if (auto* barLayout = qobject_cast<QHBoxLayout*>(static_cast<QWidget*>(searchBar)->layout())) {
        if (barLayout->indexOf(tableCombo) < 0)
            barLayout->insertWidget(0, tableCombo, 0);
    }
    if (!textViewBtn) {
        textViewBtn = new QPushButton(this);
        textViewBtn->setObjectName(QStringLiteral("textViewBtn"));
        textViewBtn->setFlat(true);
        textViewBtn->setFocusPolicy(Qt::NoFocus);
        connect(textViewBtn, &QPushButton::clicked, this, &Brisolo::onTextViewBtnClicked);
    }
    const QString hint = actions->shortcutNativeText(QStringLiteral("Brisolo.viewText"));
    textViewBtn->setToolTip(hint.isEmpty() ? tr("View in Text viewer") : tr("View in Text viewer (%1)").arg(hint));
    if (toolLayout) {
        if (toolLayout->indexOf(textViewBtn) < 0) {
            toolLayout->addStretch(0);
            toolLayout->addWidget(textViewBtn, 0);
        }
        textViewBtn->show();
    } else {
        textViewBtn->hide();
    }

    hostPath = options() ? options()->path() : QString();
    updateTextViewActionEnabled(!hostPath.isEmpty());
    takeHostReadingChoice();
    if (options()) {
        for (const auto& [key, apply] :
             {std::pair<const char*, void (QWidget::*)(const QSize&)>{"size_min_viewer", &QWidget::setMinimumSize},
              {"size_max_viewer", &QWidget::setMaximumSize}}) {
            const QVariant value = options()->property(QString::fromLatin1(key), QVariant());
            if (value.isValid() && value.canConvert<QSize>()) {
                const QSize size = value.toSize();
                if (size.width() > 0 && size.height() > 0)
                    (this->*apply)(size);
            }
        }
        updateTheme(options()->theme());
        updateDPR(options()->dpr());
    }
    if (!hostPath.isEmpty())
        doLoadFile(hostPath, QString());
}

void Brisolo::updateTheme(int theme)
{
    dark = vantor::isDarkTheme(theme, systemIsDark());
    if (searchBar)
        searchBar->updateTheme(dark);
    restyleBars();
    reapplyStyles();
}

void Brisolo::restyleBars()
{
    if (statusBar)
        statusBar->updateTheme(dark, dpr);
    if (pageBar)
        pageBar->updateTheme(dark, dpr);
    if (renderer)
        renderer->updateTheme(dark, dpr);
    if (detailPane)
        detailPane->updateTheme(dark, dpr);
}

void Brisolo::updateDPR(double value)
{
    dpr = value;
    if (searchBar)
        searchBar->updateDPR(dpr);
    if (tableCombo)
        updateTableComboGeometry();
    restyleBars();
    if (layout())
        layout()->setSpacing(qRound(6 * dpr));
    reapplyStyles();
}

void Brisolo::reapplyStyles()
{
    if (!searchBar || !statusBar)
        return;
    const Palette p = paletteFor(dark);
    const int radius = qRound(6 * dpr);
    const int padV = qRound(4 * dpr);
    const int padH = qRound(8 * dpr);
    searchBar->setStyleSheet(
        QStringLiteral("QWidget#topBar { background-color: %1; border: none; }"
                       "QLineEdit { background-color: %2; border: 1px solid %3; border-radius: %4px; color: %5; "
                       "padding: %6px %7px; selection-background-color: %8; }"
                       "QLineEdit:focus { border: 1px solid %8; }"
                       "QPushButton { border: none; background: transparent; border-radius: %4px; padding: %6px; }"
                       "QPushButton:hover { background-color: rgba(128, 128, 128, 40); }"
                       "QPushButton:pressed { background-color: rgba(128, 128, 128, 60); }"
                       "QToolButton { border: 1px solid %3; border-radius: %4px; color: %5; background: transparent; "
                       "padding: 0px %6px; }"
                       "QToolButton:hover { background-color: rgba(128, 128, 128, 40); }"
                       "QToolButton:checked { background-color: %8; border-color: %8; color: #FFFFFF; }")
            .arg(QLatin1String(p.background), QLatin1String(p.input), QLatin1String(p.border))
            .arg(radius)
            .arg(QLatin1String(p.text))
            .arg(padV)
            .arg(padH)
            .arg(QLatin1String(p.accent)));
    statusBar->setStyleSheet(QStringLiteral("QWidget#btmBar { background-color: %1; border-top: 1px solid %2; }")
                                 .arg(QLatin1String(p.background), QLatin1String(p.border)));
    // A widget not yet shown keeps the background of its first style sheet
    // unless it is polished again.
    for (QWidget* bar : {static_cast<QWidget*>(searchBar), static_cast<QWidget*>(statusBar)}) {
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
    }
    if (textViewBtn) {
        const int side = qRound(30 * dpr);
        const int iconSide = qRound(24 * dpr);
        textViewBtn->setFixedSize(side, side);
        textViewBtn->setIconSize(QSize(iconSide, iconSide));
        textViewBtn->setIcon(bso::ui::createMultiStateIcon(kTextViewIcon, QColor(QLatin1String(p.text)), iconSide));
        textViewBtn->setStyleSheet(
            QStringLiteral("QPushButton#textViewBtn { border: none; background: transparent; border-radius: %1px; }"
                           "QPushButton#textViewBtn:hover { background-color: rgba(128, 128, 128, 36); }"
                           "QPushButton#textViewBtn:pressed { background-color: rgba(128, 128, 128, 58); }")
                .arg(qRound(4 * dpr)));
    }
    if (tableCombo)
        updateTableComboGeometry();
}
