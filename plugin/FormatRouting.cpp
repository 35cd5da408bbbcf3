/*
 * Picks the format that reads a file from a requested name, from the path's extension or from the
 * file's first bytes. requestedFormat() normalises the host's option, and routeFormat() takes that
 * text as it is, so a caller has to pass it through the first to match names regardless of case.
 */
#include "plugin/FormatRouting.h"

#include "contract/ViewOptions.h"
#include "core/ParserRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace bso::plugin {

namespace {

const QString kFormatOption = QStringLiteral("file_format");
const QString kByContent = QStringLiteral("content");
// Enough for a database header and the first lines of delimited text.
constexpr qint64 kContentHeadBytes = 64 * 1024;

QString tr(const char* text) { return QCoreApplication::translate("FormatRouting", text); }

RoutedFormat byContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, tr("Cannot read the file: %1").arg(file.errorString())};
    const QByteArray head = file.read(kContentHeadBytes);
    // An empty read alone may be an empty file, which goes on to the registry; only a device error
    // ends here.
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return {nullptr, tr("Cannot read the file: %1").arg(file.errorString())};
    // Asked after the read, when it tells whether the head holds the entire file or was cut at
    // 65536 bytes.
    const bool isWhole = file.atEnd();
    auto format = core::ParserRegistry::instance().formatForContent(std::string_view(head.constData(), head.size()),
                                                                    isWhole);
    if (!format)
        return {nullptr, tr("Not a table: the file is neither a SQLite database nor delimited text")};
    return {std::move(format), QString()};
}

} // namespace

QString requestedFormat(const ViewOptions& options)
{
    return options.property(kFormatOption, QVariant()).toString().trimmed().toLower();
}

RoutedFormat routeFormat(const QString& path, const QString& requested)
{
    if (requested == kByContent)
        return byContent(path);
    const QString named = requested.isEmpty() ? QFileInfo(path).suffix().toLower() : requested;
    auto format = core::ParserRegistry::instance().format(named.toStdString());
    // Only a name that was asked for can be unknown; an unmatched extension returns null without
    // an error.
    if (!format && !requested.isEmpty())
        return {nullptr, tr("Unknown format: %1").arg(requested)};
    return {std::move(format), QString()};
}

} // namespace bso::plugin
