// The viewer's settings file, Brisolo.ini next to the plugin.
#include "plugin/Brisolo.h"

#include "contract/DllPath.h"

#include "core/PagerState.h"
#include "ui/TableRenderer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <atomic>

namespace {

// One flag for the whole process: only the first failed write is logged, so a
// read-only plugin folder does not flood the log.
std::atomic<bool> settingsWriteFailureLogged{false};

} // namespace

// Works the path out on the first call and keeps it in iniPath, so later calls skip the lookup.
// When no DLL path is known, the application's own folder is used.
QString Brisolo::getIniPath()
{
    if (!iniPath.isEmpty())
        return iniPath;
    QString folder = vantor::getDLLPath();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Guards against a doubled slash: both C:/tools and C:/tools/ end up as C:/tools/ before the
    // file name is added.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    iniPath = folder + name() + QStringLiteral(".ini");
    return iniPath;
}

// Creates the QSettings on first use, then returns the same object, so a status() check sees the
// errors of the writes made before it.
QSettings& Brisolo::ini()
{
    if (!settings)
        settings = std::make_unique<QSettings>(getIniPath(), QSettings::IniFormat);
    return *settings;
}

QString Brisolo::makeKey(const QString& a, const QString& b)
{
    return b.isEmpty() ? a : a + QLatin1Char('/') + b;
}

// The ungrouped key wins over the grouped one. Text that is not a whole number, such as "abc",
// gives 500 without a look at the other key.
int Brisolo::readConfiguredPageSize()
{
    QVariant value = ini().value(QStringLiteral("page_rows"));
    if (!value.isValid() || value.isNull())
        value = ini().value(QStringLiteral("Brisolo/page_rows"));
    if (value.isValid() && !value.isNull()) {
        bool ok = false;
        const qlonglong rows = value.toLongLong(&ok);
        if (ok)
            return bso::core::normalizePageRows(rows);
    }
    return 500;
}

void Brisolo::saveCurrentHeaderState()
{
    if (!renderer)
        return;
    renderer->saveHeaderState(ini());
    // sync() writes now, so that status() below can report a failed write.
    ini().sync();
    if (ini().status() != QSettings::NoError)
        reportSettingsWrite("failed to write header state to");
}

void Brisolo::reportSettingsWrite(const char* what)
{
    // exchange() returns the previous value, so exactly one caller gets past this line, even
    // across threads.
    if (settingsWriteFailureLogged.exchange(true))
        return;
    qDebug() << "[Brisolo]" << what << getIniPath();
}
