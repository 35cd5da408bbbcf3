// The viewer's settings file, Brisolo.ini next to the plugin: each setting
// by a typed accessor, its key and its default named once here. The column
// layouts and the keyboard shortcuts are written by the table and the action
// registry into the same file.
#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace bso::ui {
class ActionRegistry;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class ViewerSettings {
public:
    // `name` names the file: "<name>.ini".
    explicit ViewerSettings(QString name);
    ~ViewerSettings();

    QSettings& file();
    QString path();

    // Rows per page, clamped to the pager's range.
    int pageRows();
    // Whether the table shows the row-number column.
    bool showRowIndex();
    // Whether the search bar's toggles start on.
    bool searchRegex();
    bool searchMatchCase();
    // Whether sorts order text by code points instead of naturally.
    bool sortByCodePoints();
    void setSortByCodePoints(bool on);

    // Writes every setting the file lacks with its default, and the
    // actions' default shortcuts, so that a user finds them to edit.
    void writeDefaults(ui::ActionRegistry& actions);
    // Keeps the column layout on screen for the next time these columns
    // are shown.
    void saveHeaderState(const ui::TableRenderer& renderer);

    // The key of a table's column layouts: the format's (or database's)
    // key, then the table's name where there is one.
    static QString layoutKey(const QString& format, const QString& table);

private:
    bool flag(const QString& key, bool fallback);
    void reportWriteFailure(const char* what);

    QString name_;
    QString path_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace bso::plugin
