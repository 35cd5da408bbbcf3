/*
 * Builds three groups of checkable entries, each entry holding its value as an int, and keeps them
 * in step with one stored choice. A click copies that choice, changes one field through the
 * group's pick function, and is stored and reported only if the result differs. setChoice goes the
 * other way, from a choice to the ticks, and sends no signal.
 */
#include "ui/ReadingMenu.h"

#include <QActionGroup>

namespace bso::ui {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The order here is the order in the menu. Automatic has to stay first, since addChoices puts the
// separator after the first entry.
constexpr core::TextEncoding kEncodings[] = {core::TextEncoding::Automatic, core::TextEncoding::Utf8,
                                             core::TextEncoding::Utf16Le, core::TextEncoding::Utf16Be,
                                             core::TextEncoding::Windows1252};
constexpr core::TextQuoting kQuotings[] = {core::TextQuoting::Automatic, core::TextQuoting::Standard,
                                           core::TextQuoting::None};

} // namespace

ReadingMenu::ReadingMenu(QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("readingMenu"));
    setTitle(tr("Reading options"));

    // The value 0 stands for the automatic delimiter; the others are the characters themselves,
    // widened to int and cast back in pick.
    std::vector<std::pair<QString, int>> delimiters{{text(core::delimiterText(0)), 0}};
    for (const char delimiter : core::kTextDelimiters)
        delimiters.emplace_back(text(core::delimiterText(delimiter)), delimiter);
    delimiters_ = addChoices(tr("Delimiter"), delimiters,
                             [](core::TextReadChoice& c, int value) { c.delimiter = static_cast<char>(value); });

    std::vector<std::pair<QString, int>> encodings;
    for (const core::TextEncoding encoding : kEncodings)
        encodings.emplace_back(text(core::encodingText(encoding)), static_cast<int>(encoding));
    encodings_ = addChoices(tr("Encoding"), encodings, [](core::TextReadChoice& c, int value) {
        c.encoding = static_cast<core::TextEncoding>(value);
    });

    std::vector<std::pair<QString, int>> quotings;
    for (const core::TextQuoting quoting : kQuotings)
        quotings.emplace_back(text(core::quotingText(quoting)), static_cast<int>(quoting));
    quotings_ = addChoices(tr("Quoting"), quotings, [](core::TextReadChoice& c, int value) {
        c.quoting = static_cast<core::TextQuoting>(value);
    });
    // Needs all three groups, so it comes after the last addChoices.
    setChoice({});
}

QActionGroup* ReadingMenu::addChoices(const QString& title, const std::vector<std::pair<QString, int>>& entries,
                                      void (*pick)(core::TextReadChoice&, int))
{
    QMenu* submenu = addMenu(title);
    auto* group = new QActionGroup(submenu);
    group->setExclusive(true);
    bool first = true;
    for (const auto& [label, value] : entries) {
        QAction* action = submenu->addAction(label);
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
        // The value is copied by name because a lambda cannot capture a structured binding
        // directly before C++20.
        connect(action, &QAction::triggered, this, [this, pick, value = value] {
            core::TextReadChoice next = choice_;
            pick(next, value);
            // A click on the entry already ticked also triggers, and must not report a change.
            if (next == choice_)
                return;
            // Stored before the signal, so a slot that calls choice() gets the new one.
            choice_ = next;
            emit choiceMade(choice_);
        });
        // "Automatic" stands apart from the values it chooses among.
        if (first)
            submenu->addSeparator();
        first = false;
    }
    return group;
}

// setChecked fires toggled but not triggered, so ticking from code never reaches the click
// handler. A value that no entry holds leaves the group without a tick.
void ReadingMenu::check(QActionGroup* group, int value)
{
    for (QAction* action : group->actions())
        action->setChecked(action->data().toInt() == value);
}

void ReadingMenu::setChoice(const core::TextReadChoice& choice)
{
    choice_ = choice;
    check(delimiters_, choice.delimiter);
    check(encodings_, static_cast<int>(choice.encoding));
    check(quotings_, static_cast<int>(choice.quoting));
}

} // namespace bso::ui
