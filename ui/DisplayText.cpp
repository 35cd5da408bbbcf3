#include "ui/DisplayText.h"

namespace bso::ui {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool hasLineBreak(QStringView text)
{
    for (QChar c : text) {
        if (isLineBreak(c))
            return true;
    }
    return false;
}

} // namespace

QString singleLineDisplayText(QStringView text)
{
    if (!hasLineBreak(text))
        return text.toString();

    QString out;
    out.reserve(text.size());
    bool lastWasBreakSpace = false;
    for (QChar c : text) {
        if (isLineBreak(c)) {
            // A run of CR/LF in any mix collapses into a single space.
            if (!lastWasBreakSpace)
                out.append(u' ');
            lastWasBreakSpace = true;
            continue;
        }
        out.append(c);
        lastWasBreakSpace = false;
    }
    return out;
}

QString singleLineDisplayText(const QString& text)
{
    // The common case shares the string instead of copying it.
    if (!hasLineBreak(text))
        return text;
    return singleLineDisplayText(QStringView(text));
}

QString singleLineDisplayText(const std::string& text)
{
    return singleLineDisplayText(QString::fromStdString(text));
}

} // namespace bso::ui
