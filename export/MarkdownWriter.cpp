// Placeholder until the Markdown writer lands.
#include "export/RowWriter.h"

namespace bso::exporting {

std::unique_ptr<RowWriter> makeMarkdownWriter(ByteSink&)
{
    return nullptr;
}

} // namespace bso::exporting
