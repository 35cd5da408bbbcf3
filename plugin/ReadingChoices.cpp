/*
 * Keeps the delimiter, encoding and quoting chosen for each text file, keyed by its absolute path.
 * A host's options are merged over the stored choice, which choiceFor hands back and offer shows
 * in the status bar's menu. A pick in that menu is only passed on as choiceMade: nothing is stored
 * for it until choose is called with a path.
 */
#include "plugin/ReadingChoices.h"

#include "contract/ViewOptions.h"
#include "ui/ReadingMenu.h"
#include "ui/StatusBar.h"

#include <QAction>
#include <QFileInfo>

namespace bso::plugin {

namespace {

const QString kDelimiterOption = QStringLiteral("text_delimiter");
const QString kEncodingOption = QStringLiteral("text_encoding");
const QString kQuotingOption = QStringLiteral("text_quoting");

// Relative and absolute spellings of a path meet in one key. Symbolic links are not resolved, so a
// link and its target keep separate choices.
QString choiceKey(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

} // namespace

ReadingChoices::ReadingChoices(QWidget* parent, ui::StatusBar* statusBar)
    : QObject(parent)
    , menu_(new ui::ReadingMenu(parent))
    , statusBar_(statusBar)
{
    connect(menu_, &ui::ReadingMenu::choiceMade, this, &ReadingChoices::choiceMade);
}

void ReadingChoices::takeHostChoice(const ViewOptions& options, const QString& path)
{
    if (path.isEmpty())
        return;
    const auto named = [&options](const QString& option) { return options.property(option).toString().toStdString(); };
    // Starts from what is stored, so a host that names only the delimiter leaves the encoding and
    // quoting as they were.
    core::TextReadChoice choice = choiceFor(path);
    bool given = false;
    if (const auto delimiter = core::delimiterFromName(named(kDelimiterOption))) {
        choice.delimiter = *delimiter;
        given = true;
    }
    if (const auto encoding = core::encodingFromName(named(kEncodingOption))) {
        choice.encoding = *encoding;
        given = true;
    }
    if (const auto quoting = core::quotingFromName(named(kQuotingOption))) {
        choice.quoting = *quoting;
        given = true;
    }
    // Options without a known name insert nothing, so the file stays unchosen.
    if (given)
        choose(path, choice);
}

core::TextReadChoice ReadingChoices::choiceFor(const QString& path) const { return choices_.value(choiceKey(path)); }

void ReadingChoices::offer(bool textReading, const core::TextReadChoice& choice, QAction* action)
{
    menu_->setChoice(choice);
    statusBar_->setFormatMenu(textReading ? menu_ : nullptr);
    if (action)
        action->setEnabled(textReading);
}

void ReadingChoices::choose(const QString& path, const core::TextReadChoice& choice)
{
    choices_.insert(choiceKey(path), choice);
}

} // namespace bso::plugin
