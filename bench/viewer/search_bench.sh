#!/usr/bin/env bash
# The whole-file search of the viewer, in one run:
#   - first page of matches against the first page, and the stop of a running
#     search (bench_search_session, through the view session);
#   - peak resident memory of brisolo-preview filtering the 1 GiB CSV down to
#     about 10 % of its rows ("Zoë" is one name in ten), against the viewer
#     showing the same file without a search.
#   bench/viewer/search_bench.sh BUILD_BIN_DIR [CSV_MIB]
# Needs about 2.5 GiB in the temporary directory; removes its files at the end.
set -euo pipefail
bin="$(cd "${1:?usage: $0 BUILD_BIN_DIR [CSV_MIB]}" && pwd)"
mib="${2:-1024}"
work="$(mktemp -d "${TMPDIR:-/tmp}/brisolo-search-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$bin/bench_search_session" "$mib"

echo "generating $mib MiB of CSV in $work ..."
"$bin/bench_search_session" --write-csv "$work/large.csv" "$mib"
cat "$work/large.csv" > /dev/null

peak_kib() { # ARGS...: peak resident KiB of one dump run
  /usr/bin/time -f '%M' -o "$work/time.txt" "$bin/brisolo-preview" --dump "$@" > "$work/out.json" 2>/dev/null
  cat "$work/time.txt"
}
idle=$(peak_kib "$work/large.csv")
search=$(peak_kib --search "Zoë" --wait-search "$work/large.csv")
python3 - "$work/out.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
s = d["search"]
print(f"search \"Zoë\": {s['matches']:,} matches, complete {s['complete']}")
PY
awk -v i="$idle" -v s="$search" 'BEGIN {
  printf "%-52s %8.1f MiB\n", "viewer showing the file (idle)", i / 1024
  printf "%-52s %8.1f MiB\n", "viewer filtering it to ~10 % (peak)", s / 1024
  printf "%-52s %8.1f MiB (target < 64 MiB)\n", "  above idle", (s - i) / 1024 }'
