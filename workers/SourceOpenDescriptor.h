// What a source worker is asked to open: a SQLite table or a delimited file.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace bso::workers {

enum class SourceKind : int32_t { SqliteTable = 0, CsvFile = 1 };

struct SourceOpenDescriptor {
    SourceKind kind = SourceKind::SqliteTable;
    QString path;
    QString tableName; // SQLite only; empty for text files
    char delimiter = 0; // text files: 0 lets the source detect comma or tab
};

} // namespace bso::workers

Q_DECLARE_METATYPE(bso::workers::SourceOpenDescriptor)
