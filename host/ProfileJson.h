// The headless run's JSON of a column profile: {"column", "scope": "file" or
// "view", "complete", "state", "kind", "rows", "empty", "nulls",
// "distinct", "top": [[value, count], ...], "other"}, then what applies to
// the column's kind: for numbers "min", "max", "mean", "sum", "stddev",
// "quantiles": {"p25", "p50", "p75"}, "histogram": [[from, to, count],
// ...] and "notNumbers"; for text "min" and "max" (the first and last value
// in the sort order), "minLength" and "maxLength"; for dates "min", "max",
// a histogram of first days and "notDates". A value not known (yet) is
// null; so is a number that is not finite, which JSON cannot hold.
#pragma once

#include "contract/ViewerAutomation.h"

#include <QJsonValue>

QJsonValue profileJson(const vantor::ProfileState& profile);
