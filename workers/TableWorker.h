// Runs one parser over one file on a background thread and hands the result
// back through a queued signal. One worker serves exactly one parse and
// deletes itself when that parse is over.
#pragma once

#include "core/ITableParser.h"
#include "core/TableRecords.h"

#include <QObject>
#include <QString>

#include <memory>

namespace bso::workers {

class TableWorker : public QObject {
    Q_OBJECT
public:
    // Stores the four values; the work starts when doParse runs.
    TableWorker(std::unique_ptr<core::ITableParser> parser, const QString& path, const QString& tableName,
                int generation);

signals:
    // Emitted at most once, from the worker's thread. The generation is the
    // caller's load generation, echoed so that old results can be dropped.
    void parseCompleted(std::shared_ptr<const core::TableParseResult> result, const QString& tableName,
                        int generation);

public slots:
    // The whole job. Always ends by scheduling the worker's deletion.
    void doParse();

private:
    std::unique_ptr<core::ITableParser> parser;
    QString path;
    QString tableName;
    int generation;
};

} // namespace bso::workers
