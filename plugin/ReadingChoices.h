// How the viewer reads delimited text: the choice a user makes in the status
// bar's menu, kept per file for the life of the viewer, and the one a host
// hands over with the file in its view options ("text_delimiter",
// "text_encoding" and "text_quoting", with the command line's names).
#pragma once

#include "core/TextReading.h"

#include <QHash>
#include <QObject>
#include <QString>

class QAction;
class QWidget;
class ViewOptions;

namespace bso::ui {
class ReadingMenu;
class StatusBar;
} // namespace bso::ui

namespace bso::plugin {

class ReadingChoices : public QObject {
    Q_OBJECT
public:
    ReadingChoices(QWidget* parent, ui::StatusBar* statusBar);

    // Takes what the host's options choose for `path`; a value the viewer
    // does not know leaves that part as it was.
    void takeHostChoice(const ViewOptions& options, const QString& path);
    // Files never chosen for read automatically.
    core::TextReadChoice choiceFor(const QString& path) const;
    // Offers the menu, showing `choice`, for a format that reads text
    // (with `action`, its shortcut); takes it away for any other.
    void offer(bool textReading, const core::TextReadChoice& choice, QAction* action);
    // Keeps `choice` for `path`.
    void choose(const QString& path, const core::TextReadChoice& choice);

signals:
    // The user chose another reading in the menu.
    void choiceMade(const bso::core::TextReadChoice& choice);

private:
    ui::ReadingMenu* menu_ = nullptr;
    ui::StatusBar* statusBar_ = nullptr;
    // By absolute path.
    QHash<QString, core::TextReadChoice> choices_;
};

} // namespace bso::plugin
