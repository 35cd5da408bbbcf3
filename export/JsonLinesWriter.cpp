// Placeholder until the JSON Lines writer lands.
#include "export/RowWriter.h"

namespace bso::exporting {

std::unique_ptr<RowWriter> makeJsonLinesWriter(ByteSink&)
{
    return nullptr;
}

} // namespace bso::exporting
