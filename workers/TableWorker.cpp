#include "workers/TableWorker.h"

#include "core/Budgets.h"
#include "core/TypeInferrer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <exception>
#include <string>

namespace bso::workers {

namespace {

// Drops a leading UTF-8 byte-order mark by moving the view, not by copying.
std::string_view withoutBom(const QByteArray& data)
{
    std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.remove_prefix(3);
    return bytes;
}

} // namespace

TableWorker::TableWorker(std::unique_ptr<core::ITableParser> parser, const QString& path,
                         const QString& tableName, int generation)
    : parser(std::move(parser))
    , path(path)
    , tableName(tableName)
    , generation(generation)
{
}

void TableWorker::doParse()
{
    // Every way out of here ends the worker; its deletion ends the thread.
    const auto deleteWhenDone = qScopeGuard([this] { deleteLater(); });

    if (thread()->isInterruptionRequested())
        return;

    auto result = std::make_shared<core::TableParseResult>();
    core::ParseInput input;
    // The input only views these; they must outlive the parse call.
    const std::string pathUtf8 = path.toUtf8().toStdString();
    const std::string tableUtf8 = tableName.toUtf8().toStdString();
    input.path = pathUtf8;
    input.tableName = tableUtf8;

    const core::ParseInputKind kind = parser->input_kind();
    QByteArray data;
    if (kind == core::ParseInputKind::Bytes) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result->error = "Could not open file: " + file.errorString().toUtf8().toStdString();
            emit parseCompleted(result, tableName, generation);
            return;
        }
        if (file.size() > static_cast<qint64>(core::kWholeFileParseBytes)) {
            result->error = "File too large (> 64 MB)";
            emit parseCompleted(result, tableName, generation);
            return;
        }
        data = file.readAll();
        input.bytes = withoutBom(data);
    }

    const std::string formatName = parser->format_name();
    const std::string libraryCredit = parser->library_credit();

    QElapsedTimer timer;
    timer.start();
    // A parser may throw; nothing may leave this thread as an exception.
    try {
        *result = parser->parse(input);
    } catch (const std::exception& e) {
        result->error = std::string("Parser exception: ") + e.what();
    } catch (...) {
        result->error = "Parser threw an unknown exception";
    }

    result->parseMs = timer.elapsed();
    result->formatName = formatName;
    result->libraryCredit = libraryCredit;
    result->fileBytes = data.size();

    // Path parsers (databases) type their own columns; byte parsers get typed here.
    if (result->ok && result->table && kind == core::ParseInputKind::Bytes)
        core::TypeInferrer::infer(*result->table);

    if (thread()->isInterruptionRequested())
        return;
    emit parseCompleted(std::shared_ptr<const core::TableParseResult>(std::move(result)), tableName, generation);
}

} // namespace bso::workers
