/*
 * Reads and writes the plugin's ini file through one QSettings object, which file() creates on
 * first use at the place path() works out. The getters fall back to the defaults named here when a
 * key is missing. The writers set values, call sync() so that they reach the disk, and only then
 * read status() for the outcome. A failed write goes to reportWriteFailure, and the caller is not
 * told.
 */
#include "plugin/ViewerSettings.h"

#include "contract/DllPath.h"

#include "core/PagerState.h"
#include "ui/ActionRegistry.h"
#include "ui/TableRenderer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <atomic>
#include <optional>

namespace bso::plugin {

namespace {

const QString kPageRows = QStringLiteral("page_rows");
// Where versions before the flat keys kept the page size.
const QString kLegacyPageRows = QStringLiteral("Brisolo/page_rows");
const QString kRowIndex = QStringLiteral("row_index_b");
const QString kSearchRegex = QStringLiteral("search_regex_b");
const QString kSearchMatchCase = QStringLiteral("search_match_case_b");
const QString kSortCodePoints = QStringLiteral("sort_code_points_b");

// The pager's own default page size: the viewer names no number of its own.
const int kDefaultPageRows = core::normalizePageRows(std::nullopt);
constexpr bool kDefaultRowIndex = true;
constexpr bool kDefaultSearchToggle = false;
constexpr bool kDefaultSortCodePoints = false;

// One flag for the whole process: only the first failed write is logged, so a
// read-only plugin folder does not flood the log.
std::atomic<bool> writeFailureLogged{false};

} // namespace

ViewerSettings::ViewerSettings(QString name)
    : name_(std::move(name))
{
}

// Defined here, where QSettings is a complete type: the unique_ptr in the header needs that to
// delete it.
ViewerSettings::~ViewerSettings() = default;

QString ViewerSettings::path()
{
    if (!path_.isEmpty())
        return path_;
    QString folder = vantor::getDLLPath();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // With a folder of C:\Tools and a name of Viewer the path becomes C:/Tools/Viewer.ini; the
    // last slash is added only when the folder lacks one.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    path_ = folder + name_ + QStringLiteral(".ini");
    return path_;
}

QSettings& ViewerSettings::file()
{
    if (!settings_)
        settings_ = std::make_unique<QSettings>(path(), QSettings::IniFormat);
    return *settings_;
}

int ViewerSettings::pageRows()
{
    // The flat key wins over the legacy one. A value that is present but not a number, such as
    // abc, gives the default without a look at the legacy key.
    QVariant value = file().value(kPageRows);
    if (!value.isValid() || value.isNull())
        value = file().value(kLegacyPageRows);
    if (!value.isValid() || value.isNull())
        return kDefaultPageRows;
    bool ok = false;
    const qlonglong rows = value.toLongLong(&ok);
    return ok ? core::normalizePageRows(rows) : kDefaultPageRows;
}

// toBool on text from the file is false for an empty string, 0 or false in any letter case, and
// true for the rest, so a hand-written "no" counts as on.
bool ViewerSettings::flag(const QString& key, bool fallback) { return file().value(key, fallback).toBool(); }

bool ViewerSettings::showRowIndex() { return flag(kRowIndex, kDefaultRowIndex); }

bool ViewerSettings::searchRegex() { return flag(kSearchRegex, kDefaultSearchToggle); }

bool ViewerSettings::searchMatchCase() { return flag(kSearchMatchCase, kDefaultSearchToggle); }

bool ViewerSettings::sortByCodePoints() { return flag(kSortCodePoints, kDefaultSortCodePoints); }

void ViewerSettings::setSortByCodePoints(bool on)
{
    file().setValue(kSortCodePoints, on);
    file().sync();
    if (file().status() != QSettings::NoError)
        reportWriteFailure("failed to write the text order to");
}

void ViewerSettings::writeDefaults(ui::ActionRegistry& actions)
{
    QSettings& s = file();
    // pageRows reads the flat key first, so a default written beside a legacy value would override
    // the size the user had.
    if (!s.contains(kPageRows) && !s.contains(kLegacyPageRows))
        s.setValue(kPageRows, kDefaultPageRows);
    const std::pair<QString, bool> flags[] = {
        {kRowIndex, kDefaultRowIndex},
        {kSearchRegex, kDefaultSearchToggle},
        {kSearchMatchCase, kDefaultSearchToggle},
        {kSortCodePoints, kDefaultSortCodePoints}};
    for (const auto& [key, fallback] : flags) {
        if (!s.contains(key))
            s.setValue(key, fallback);
    }
    actions.saveDefaultsIfMissing(s);
    s.sync();
    if (s.status() != QSettings::NoError)
        reportWriteFailure("failed to write initial configuration to");
}

void ViewerSettings::saveHeaderState(const ui::TableRenderer& renderer)
{
    renderer.saveHeaderState(file());
    file().sync();
    if (file().status() != QSettings::NoError)
        reportWriteFailure("failed to write header state to");
}

QString ViewerSettings::layoutKey(const QString& format, const QString& table)
{
    // QSettings takes the slash as a group separator: sales with orders gives sales/orders, the
    // key orders in the group sales.
    return table.isEmpty() ? format : format + QLatin1Char('/') + table;
}

void ViewerSettings::reportWriteFailure(const char* what)
{
    // exchange returns the former value, so when two threads fail at once just one of them logs.
    if (writeFailureLogged.exchange(true))
        return;
    qDebug() << "[Brisolo]" << what << path();
}

} // namespace bso::plugin
