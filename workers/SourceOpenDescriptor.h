// What a source worker is asked to open: a file, the table within it for
// formats of several tables, the format that reads it and, for delimited
// text, what the user chose of its reading.
#pragma once

#include "core/FormatDescriptor.h"

#include <QMetaType>
#include <QString>

#include <memory>

namespace bso::workers {

struct SourceOpenDescriptor {
    QString path;
    QString tableName; // empty for formats of one table
    // Null: the registry's format for the path's extension.
    std::shared_ptr<const core::FormatDescriptor> format;
    core::TextReadChoice text;
};

} // namespace bso::workers

Q_DECLARE_METATYPE(bso::workers::SourceOpenDescriptor)
