// The one-line form of a cell text: what the table shows, filters on and
// copies. Every run of carriage returns and line feeds becomes one space.
#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace bso::ui {

QString singleLineDisplayText(QStringView text);
QString singleLineDisplayText(const QString& text);
// Decodes UTF-8 first.
QString singleLineDisplayText(const std::string& text);

} // namespace bso::ui
