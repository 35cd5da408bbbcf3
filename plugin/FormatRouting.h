// Which format reads a file. The host routes files to the viewer by the
// extensions in the plugin's metadata, so a file's extension decides, unless
// the host names the format in the view option "file_format": one of a
// format's extensions ("csv", "tsv", "sqlite"…), or "content" for a file of
// an unknown or missing extension, which is then recognised by its first
// bytes (a database header; otherwise text that reads as delimited). Only the
// start of the file is read, once per open, on the viewer's thread.
#pragma once

#include "core/FormatDescriptor.h"

#include <QString>

#include <memory>

class ViewOptions;

namespace bso::plugin {

struct RoutedFormat {
    // Null with an empty error: no format, and the file goes to a parser
    // registered for its extension, if any.
    std::shared_ptr<const core::FormatDescriptor> format;
    // Why no format reads a file whose format was asked for or looked for.
    QString error;
};

// The format the host asked for in `options` (empty when it asked for none).
QString requestedFormat(const ViewOptions& options);

RoutedFormat routeFormat(const QString& path, const QString& requested);

} // namespace bso::plugin
