/*
 * Estimates a text's UTF-8 size by adding a cost per unit, without encoding it.
 */
#include "ui/CopyBudget.h"

namespace bso::ui {

int64_t estimatedUtf8Length(QStringView text)
{
    int64_t bytes = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    }
    return bytes;
}

} // namespace bso::ui
