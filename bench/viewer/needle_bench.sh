#!/usr/bin/env bash
# The whole-file search and the index of the viewer against grep and wc -l, in
# one run, each through brisolo-preview from process start (the index still
# being built while the search runs), median of 3 with the files in the page
# cache:
#   - four needles ("C1234" in about 1 row in 10,000, "gamma delta",
#     "Zürich south" and "東京 data" in 0.7 %) without regard to case against
#     grep -ci, and with --match-case against grep -c;
#   - a regular expression in the code column against grep -cP over the line;
#   - the same needles in a UTF-16 LE copy of the file against the UTF-8 file;
#   - the index to the end (--wait-total) against wc -l;
#   - and the peak resident memory of each run of the viewer.
#   bench/viewer/needle_bench.sh BUILD_BIN_DIR [MiB] [--keep DIR] [--generator PATH]
# The input (make_needle_bench_files, MiB of CSV, 1024 unless given; its UTF-16
# copy through iconv: about 3 GiB in all) goes to a temporary folder removed at
# the end, or with --keep to DIR (large.csv, large-utf16.csv), where it stays
# and is used again by a later run of the same size. --generator names the
# generator when BUILD_BIN_DIR has none (the build of an older commit).
set -euo pipefail
usage="usage: $0 BUILD_BIN_DIR [MiB] [--keep DIR] [--generator PATH]"
positional=()
keep=""
generator=""
while (($#)); do
  case "$1" in
    --keep) keep="${2:?$usage}"; shift 2 ;;
    --generator) generator="${2:?$usage}"; shift 2 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} >= 1 && ${#positional[@]} <= 2)) || { echo "$usage" >&2; exit 2; }
bin="$(cd "${positional[0]}" && pwd)"
mib="${positional[1]:-1024}"
generator="${generator:-$bin/make_needle_bench_files}"
preview="$bin/brisolo-preview"
runs=3
[[ -x "$preview" ]] || { echo "no brisolo-preview in $bin" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d "${TMPDIR:-/tmp}/brisolo-needle-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
files="${keep:-$work}"
mkdir -p "$files"
csv="$files/large.csv"
utf16="$files/large-utf16.csv"
stamp="$files/needle-bench.size"

# --- input -------------------------------------------------------------------
if [[ -f "$csv" && -f "$utf16" && "$(cat "$stamp" 2>/dev/null)" == "$mib" ]]; then
  echo "using the files in $files"
else
  [[ -x "$generator" ]] || { echo "no generator at $generator (--generator PATH)" >&2; exit 2; }
  rm -f "$stamp"
  echo "generating $mib MiB of CSV and its UTF-16 LE copy in $files ..."
  "$generator" "$csv" "$mib"
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$csv"; } > "$utf16"
  echo "$mib" > "$stamp"
fi
warm() { cat "$@" > /dev/null; }
warm "$csv" "$utf16"
printf '%s: %d MiB, %s lines; %s: %d MiB\n' "$(basename "$csv")" $(($(stat -c %s "$csv") / 1048576)) \
  "$(wc -l < "$csv")" "$(basename "$utf16")" $(($(stat -c %s "$utf16") / 1048576))

# --- measuring -----------------------------------------------------------------
# measure KIND CMD...: runs CMD $runs times; sets m_s (median seconds, from
# process start to exit), m_n (what it counted) and m_kib (peak resident KiB).
# KIND says how to read the count: search, total, grep or wc.
measure() {
  local kind="$1"; shift
  local times=() rc start end
  m_kib=0
  for ((i = 0; i < runs; i++)); do
    rc=0
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" > "$work/out" 2> "$work/err" || rc=$?
    end=$(date +%s%N)
    # grep says 1 when it counted nothing; anything else is a failure.
    if ((rc != 0)) && ! [[ "$kind" == grep && $rc == 1 ]]; then
      echo "failed ($rc): $*" >&2
      cat "$work/err" >&2
      exit 1
    fi
    times+=($((end - start)))
    local kib; kib=$(tail -n 1 "$work/rss")
    ((kib > m_kib)) && m_kib=$kib
  done
  local middle; middle=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  m_s=$(awk -v ns="$middle" 'BEGIN { printf "%.3f", ns / 1e9 }')
  m_n=$(count "$kind")
}

count() { # KIND: the count in the last run's output
  case "$1" in
    grep) cat "$work/out" ;;
    wc) awk '{ print $1 }' "$work/out" ;;
    search|total) python3 - "$1" "$work/out" <<'PY' ;;
import json, sys
d = json.load(open(sys.argv[2]))
if sys.argv[1] == "total":
    print(d["total"])
elif not d["search"] or not d["search"]["complete"]:
    print("incomplete")
else:
    print(d["search"]["matches"])
PY
  esac
}

header() {
  printf '\n%s\n' "$1"
  printf '%-34s %10s %8s %8s | %-9s %10s %8s | %6s  %s\n' \
    "measure" "$2" "s" "RSS MiB" "against" "count" "s" "ratio" "target"
}

# line WHAT OURS_N OURS_S OURS_KIB REF_NAME REF_N REF_S TARGET_RATIO
# (padded by display width, so that CJK needles keep the columns in line)
line() {
  python3 - "$@" <<'PY'
import sys, unicodedata
what, n, s, kib, ref, rn, rs, target = sys.argv[1:]
s, kib, rs, target = float(s), float(kib), float(rs), float(target)
width = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in what)
ratio = s / rs if rs > 0 else 0
print(f"{what}{' ' * max(0, 34 - width)} {n:>10} {s:8.3f} {kib / 1024:8.1f} | {ref:<9} {rn:>10} {rs:8.3f} |"
      f" {ratio:6.2f}  <= {target:g} {'met' if ratio <= target else 'MISSED'}")
PY
}

search_run() { # FILE SEARCH-ARGS...: the host from process start to the end of the search
  local file="$1"; shift
  measure search "$preview" --dump "$@" --wait-search "$file"
}

# --- the needles against grep ------------------------------------------------------
needles=("C1234" "gamma delta" "Zürich south" "東京 data")
declare -A utf8_s utf8_n
header "needles, UTF-8, without regard to case / matching case" "matches"
for needle in "${needles[@]}"; do
  search_run "$csv" --search "$needle"; n=$m_n s=$m_s kib=$m_kib
  utf8_s["$needle"]=$s utf8_n["$needle"]=$n
  measure grep env LC_ALL=C.UTF-8 grep -ci -- "$needle" "$csv"
  line "\"$needle\"" "$n" "$s" "$kib" "grep -ci" "$m_n" "$m_s" 1.2

  search_run "$csv" --match-case --search "$needle"; n=$m_n s=$m_s kib=$m_kib
  utf8_s["$needle case"]=$s utf8_n["$needle case"]=$n
  measure grep env LC_ALL=C.UTF-8 grep -c -- "$needle" "$csv"
  line "\"$needle\" --match-case" "$n" "$s" "$kib" "grep -c" "$m_n" "$m_s" 1.0
done
echo "(grep counts lines, the viewer records: a record holding a line break in a quoted cell is two lines to grep)"

# --- a regular expression in one column ---------------------------------------------
# '^C16\d9$' is the expression asked for; with five digits to a code it
# matches no row, so '^C16\d\d9$' (about 1 code in 1,000) times one that does.
header "regular expression in the code column (RE2) against grep -cP over the line" "matches"
for pattern in '^C16\d9$' '^C16\d\d9$'; do
  grep_pattern="(^|,)${pattern:1:${#pattern}-2}(,|$)"
  measure grep env LC_ALL=C.UTF-8 grep -cP -- "$grep_pattern" "$csv"; rn=$m_n rs=$m_s
  search_run "$csv" --search-column code --regex --search "$pattern"
  line "code ~ $pattern" "$m_n" "$m_s" "$m_kib" "grep -cP" "$rn" "$rs" 2
  search_run "$csv" --search-column code --regex --match-case --search "$pattern"
  line "code ~ $pattern --match-case" "$m_n" "$m_s" "$m_kib" "grep -cP" "$rn" "$rs" 2
done

# --- UTF-16 ------------------------------------------------------------------------------
header "needles, UTF-16 LE copy against the UTF-8 file (figures above)" "matches"
for needle in "${needles[@]}"; do
  search_run "$utf16" --search "$needle"
  line "\"$needle\"" "$m_n" "$m_s" "$m_kib" "UTF-8" "${utf8_n[$needle]}" "${utf8_s[$needle]}" 2
  search_run "$utf16" --match-case --search "$needle"
  line "\"$needle\" --match-case" "$m_n" "$m_s" "$m_kib" "UTF-8" "${utf8_n[$needle case]}" "${utf8_s[$needle case]}" 2
done

# --- the index -------------------------------------------------------------------------------
header "the index to the end (--dump --wait-total) against wc -l" "rows"
measure wc wc -l "$csv"; rn=$m_n rs=$m_s
measure total "$preview" --dump --wait-total "$csv"
line "index, UTF-8" "$m_n" "$m_s" "$m_kib" "wc -l" "$rn" "$rs" 2
measure wc wc -l "$utf16"; rn=$m_n rs=$m_s
measure total "$preview" --dump --wait-total "$utf16"
line "index, UTF-16 LE" "$m_n" "$m_s" "$m_kib" "wc -l" "$rn" "$rs" 2
echo "(rows: records without the header; wc -l counts the header, each line break in a quoted cell and, in UTF-16, every 0x0A byte)"
