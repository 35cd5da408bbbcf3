// A column profile as Markdown, for "Copy profile": a heading naming the
// column and its scope, a line saying so when the profile is partial, a
// table of the counts and the statistics, one of the most common values
// (value, count, share of the rows) and one of the histogram's bins (from,
// to, count). A value's backslashes and pipes are escaped and its line
// breaks written as <br>, so that any text of the file keeps each table a
// table.
#pragma once

#include "core/ColumnProfile.h"

#include <QString>

namespace bso::ui {

QString profileMarkdown(const core::ColumnProfile& profile, const QString& column, bool filteredView);

// A text as a Markdown table cell: `\` and `|` escaped, line breaks as <br>.
QString markdownCell(const QString& text);

} // namespace bso::ui
