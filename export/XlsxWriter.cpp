// Placeholder until the XLSX writer lands.
#include "export/RowWriter.h"

namespace bso::exporting {

core::Result<std::unique_ptr<RowWriter>> makeXlsxWriter(const ExportOptions&, const std::string&)
{
    return core::Failure{core::FailureKind::InvalidInput, "XLSX is not available in this build"};
}

} // namespace bso::exporting
