// The menu of how a delimited text file is read: three submenus, Delimiter,
// Encoding and Quoting, each with "Automatic" first and then the choices,
// one checked in each. It shows the choice in force and reports the one the
// user makes; the controller reloads the file with it.
#pragma once

#include "core/TextReading.h"

#include <QMenu>

class QActionGroup;

namespace bso::ui {

class ReadingMenu : public QMenu {
    Q_OBJECT
public:
    explicit ReadingMenu(QWidget* parent = nullptr);

    // Checks the entries of `choice`.
    void setChoice(const core::TextReadChoice& choice);
    core::TextReadChoice choice() const { return choice_; }

signals:
    // The user chose another reading; the menu already shows it.
    void choiceMade(const bso::core::TextReadChoice& choice);

private:
    // A submenu of checkable entries, one per value; `pick` puts the value
    // of an entry into a choice.
    QActionGroup* addChoices(const QString& title, const std::vector<std::pair<QString, int>>& entries,
                             void (*pick)(core::TextReadChoice&, int));
    static void check(QActionGroup* group, int value);

    core::TextReadChoice choice_;
    QActionGroup* delimiters_ = nullptr;
    QActionGroup* encodings_ = nullptr;
    QActionGroup* quotings_ = nullptr;
};

} // namespace bso::ui

Q_DECLARE_METATYPE(bso::core::TextReadChoice)
