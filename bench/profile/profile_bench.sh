#!/bin/bash
# One column's profile of the generated 1 GiB CSV file (13.6 million rows,
# the index complete first), side by side with the same counts made by
# cut | sort | uniq and by pandas (when python3-pandas is installed), for a
# column of few values (city) and one of all-distinct ids (a file whose ids
# never repeat); then a 5 million row SQLite table's profile against the
# same aggregates as plain SQL statements. Prints seconds, peak memory and
# the ratios. Run with nothing else on the machine:
#   bash bench/profile/profile_bench.sh BIN_DIR [DIR]
# The files are made in DIR (default /tmp/profile-bench) when missing, and
# kept there for the next run.
set -euo pipefail
BIN=${1:?usage: profile_bench.sh BIN_DIR [DIR]}
DIR=${2:-/tmp/profile-bench}
TOOL="$BIN/bench_profile_sources"
# Debian's Python, which has Debian's python3-pandas.
PYTHON=${PYTHON:-/usr/bin/python3}
mkdir -p "$DIR"
[ -s "$DIR/large.csv" ] || "$TOOL" make-csv "$DIR/large.csv" 1024
[ -s "$DIR/distinct.csv" ] || "$TOOL" make-csv "$DIR/distinct.csv" 1024 distinct
[ -s "$DIR/table.db" ] || "$TOOL" make-db "$DIR/table.db" 5000000

# Seconds and peak MiB of a shell pipeline.
timed() {
    /usr/bin/time -f "%e %M" -o "$DIR/time.txt" bash -c "$1" > /dev/null
    awk '{ printf "%.3f %.0f\n", $1, $2 / 1024 }' "$DIR/time.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# FILE COLUMN FIELD: ours, the pipeline and pandas over one column.
compare() {
    local file=$1 column=$2 field=$3
    cat "$file" > /dev/null # the same warm cache for each
    read -r ours first ours_mib found < <("$TOOL" csv "$file" "$column")
    read -r pipe pipe_mib < <(timed "LC_ALL=C cut -d, -f$field '$file' | LC_ALL=C sort -S 256M | uniq -c | sort -rn | head")
    printf '%-9s ours %7.3f s %5s MiB (first partial %.3f s; %s)\n' "$column" "$ours" "$ours_mib" "$first" "$found"
    printf '%-9s cut|sort|uniq %7.3f s %5s MiB   ours / pipeline = %s\n' "$column" "$pipe" "$pipe_mib" \
        "$(ratio "$ours" "$pipe")"
    if "$PYTHON" -c 'import pandas' 2> /dev/null; then
        read -r pandas pandas_mib < <(timed "$PYTHON -c \"import pandas as pd; s = pd.read_csv('$file', usecols=['$column'])['$column']; s.value_counts().head(10); s.describe()\"")
        printf '%-9s pandas %7.3f s %5s MiB   ours / pandas = %s\n' "$column" "$pandas" "$pandas_mib" \
            "$(ratio "$ours" "$pandas")"
    fi
}

compare "$DIR/large.csv" city 3
compare "$DIR/distinct.csv" id 1

for column in amount city; do
    read -r ours first ours_mib found < <("$TOOL" sqlite "$DIR/table.db" t "$column")
    read -r sql _ sql_mib < <("$TOOL" sql "$DIR/table.db" t "$column")
    printf 'sqlite %-7s ours %7.3f s %5s MiB (first partial %.3f s; %s)\n' "$column" "$ours" "$ours_mib" "$first" \
        "$found"
    printf 'sqlite %-7s plain SQL %7.3f s %5s MiB   ours / SQL = %s\n' "$column" "$sql" "$sql_mib" \
        "$(ratio "$ours" "$sql")"
done
