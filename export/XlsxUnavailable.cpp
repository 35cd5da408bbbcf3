// The XLSX writer of a build without libxlsxwriter (the Windows cross build
// has no such package): the format is named but refused.
#include "export/RowWriter.h"

namespace bso::exporting {

core::Result<std::unique_ptr<RowWriter>> makeXlsxWriter(const ExportOptions&, const std::string&)
{
    return core::Failure{core::FailureKind::InvalidInput, "XLSX is not available in this build"};
}

} // namespace bso::exporting
