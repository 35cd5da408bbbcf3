#!/usr/bin/env bash
# First page on screen through brisolo-preview, large against small inputs in
# one run, and the peak memory of a full index of the large CSV.
#   bench/viewer/first_page_bench.sh BUILD_BIN_DIR [RUNS] [LARGE_CSV_MIB]
# Needs about 1.5 GiB in the temporary directory; removes its files at the end.
set -euo pipefail
bin="$(cd "${1:?usage: $0 BUILD_BIN_DIR [RUNS] [LARGE_CSV_MIB]}" && pwd)"
runs="${2:-5}"
large_mib="${3:-1024}"
work="$(mktemp -d "${TMPDIR:-/tmp}/brisolo-viewer-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "generating inputs in $work ..."
"$bin/make_viewer_bench_files" "$work" "$large_mib"
cat "$work/large.csv" > /dev/null   # warm: the page cache holds the file, as after a first look

first_page_ms() { # FILE [ARGS...]: median firstPageMs over $runs runs
  local file="$1"; shift
  for _ in $(seq "$runs"); do
    "$bin/brisolo-preview" --dump "$@" "$file" 2>/dev/null |
      python3 -c 'import json,sys; print(json.load(sys.stdin)["firstPageMs"])'
  done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

small_csv=$(first_page_ms "$work/small.csv")
large_csv=$(first_page_ms "$work/large.csv")
# A database is listed first and its only table opened: firstPageMs counts both.
small_db=$(first_page_ms "$work/small.db")
large_db=$(first_page_ms "$work/large.db")

printf '%-40s %10s\n' "input" "first page (ms, median of $runs)"
printf '%-40s %10s\n' "CSV 1 MiB" "$small_csv" "CSV $(du -h "$work/large.csv" | cut -f1)" "$large_csv"
printf '%-40s %10s\n' "SQLite 100 rows" "$small_db" "SQLite 5,000,000 rows" "$large_db"
awk -v a="$large_csv" -v b="$small_csv" 'BEGIN {printf "CSV large / small:    %.2f (target <= 2)\n", a / (b > 0 ? b : 1)}'
awk -v a="$large_db" -v b="$small_db" 'BEGIN {printf "SQLite large / small: %.2f (target <= 2)\n", a / (b > 0 ? b : 1)}'

echo "indexing the large CSV to the end (--wait-total) ..."
/usr/bin/time -f '%M %e' -o "$work/time.txt" "$bin/brisolo-preview" --dump --wait-total "$work/large.csv" \
  2>/dev/null | python3 -c 'import json,sys; d=json.load(sys.stdin); print("total rows:", d["total"])'
read -r rss_kib seconds < "$work/time.txt"
awk -v k="$rss_kib" -v s="$seconds" 'BEGIN {printf "peak resident memory: %.1f MiB in %.1f s (target < 200 MiB)\n", k / 1024, s}'
