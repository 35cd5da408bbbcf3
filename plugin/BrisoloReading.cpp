// How the viewer reads delimited text: the choice a user makes in the status
// bar's menu, kept per file while the viewer lives, and the one a host hands
// over with the file in its view options.
#include "plugin/Brisolo.h"

#include "contract/ViewOptions.h"
#include "ui/ActionRegistry.h"
#include "ui/ReadingMenu.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QAction>
#include <QFileInfo>
#include <QModelIndex>

using bso::session::ViewSession;

namespace {

// The view options a host may set, with the names of the command line:
// "comma", "utf-16le", "none" and so on.
const QString kDelimiterOption = QStringLiteral("text_delimiter");
const QString kEncodingOption = QStringLiteral("text_encoding");
const QString kQuotingOption = QStringLiteral("text_quoting");
const QString kReadingAction = QStringLiteral("Brisolo.readingOptions");

QString choiceKey(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

} // namespace

void Brisolo::setUpReadingMenu()
{
    readingMenu = new bso::ui::ReadingMenu(this);
    connect(readingMenu, &bso::ui::ReadingMenu::choiceMade, this, &Brisolo::chooseReading);
}

void Brisolo::takeHostReadingChoice()
{
    if (!options() || hostPath.isEmpty())
        return;
    const auto named = [this](const QString& option) {
        return options()->property(option).toString().toStdString();
    };
    bso::core::TextReadChoice choice = readingChoiceFor(hostPath);
    bool given = false;
    // A value the viewer does not know leaves that part as it was.
    if (const auto delimiter = bso::core::delimiterFromName(named(kDelimiterOption))) {
        choice.delimiter = *delimiter;
        given = true;
    }
    if (const auto encoding = bso::core::encodingFromName(named(kEncodingOption))) {
        choice.encoding = *encoding;
        given = true;
    }
    if (const auto quoting = bso::core::quotingFromName(named(kQuotingOption))) {
        choice.quoting = *quoting;
        given = true;
    }
    if (given)
        readingChoices.insert(choiceKey(hostPath), choice);
}

bso::core::TextReadChoice Brisolo::readingChoiceFor(const QString& path) const
{
    return readingChoices.value(choiceKey(path));
}

void Brisolo::offerReadingMenu(bool textReading, const bso::core::TextReadChoice& choice)
{
    readingMenu->setChoice(choice);
    statusBar->setFormatMenu(textReading ? readingMenu : nullptr);
    if (actions) {
        if (QAction* action = actions->action(kReadingAction))
            action->setEnabled(textReading);
    }
}

void Brisolo::chooseReading(const bso::core::TextReadChoice& choice)
{
    if (currentPath.isEmpty())
        return;
    readingChoices.insert(choiceKey(currentPath), choice);
    loadSelectedTable(currentPath, currentTable);
}

void Brisolo::onReadingChanged(const bso::core::ReadingChange& change)
{
    switch (change.kind) {
    case bso::core::ReadingChange::Kind::QuotesAsText:
        statusBar->setReadingNotice(
            tr("Quotes are read as ordinary text: the file's quotes do not follow CSV quoting (row %L1)")
                .arg(static_cast<qlonglong>(change.row)));
        break;
    }
    reportPagedFacts();
    // A quiet view reads the page on screen again next: the current cell
    // stays where it is. (A move in flight lands where it was asked to.)
    const QModelIndex current = renderer->currentModelIndex();
    const bool readAgain = session->state() == ViewSession::State::Ready
        && session->filtering() == ViewSession::Background::None;
    if (current.isValid() && readAgain)
        pendingLanding = Landing {false, current.column(), current.row()};
    emit viewStateChanged();
}
