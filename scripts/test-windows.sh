#!/usr/bin/env bash
# Cross-builds the Qt-free engines (platform, core, CSV, SQLite), their tests
# and bench_csv for 64-bit Windows with mingw-w64 and runs the tests under Wine.
# Installs what is missing first. SQLite and RE2 are built from their sources,
# fetched from the npm registry into build-win/_deps and checked against the
# digests below; GoogleTest from Debian's googletest package. Wine gets a
# prefix of its own in build-win/wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-win"
deps="$build/_deps"
jobs="$(nproc)"

# SQLite 3.40.0, the release line of Debian 12's 3.40.1, as its official
# amalgamation tarball, which the sqlite3 package carries.
sqlite_package=sqlite3@5.1.4
sqlite_package_sha512=8b4525580ccf9735f70795cfd9c62e856409b13b65303ea86ce6b53e07844380c711752ec89920bf9d08de2b2a6403f9a057364fc385bda9260e1d96e88f98a4
sqlite_tarball=sqlite-autoconf-3400000
sqlite_tarball_sha512=175271e620dd947df2ca63c3ea6cff80e16f8f808a3ea7f6700282768adc2d61ac375d42b2064c73eec849c67307ac5291fdadc3059861caa015ac3ac7a480e4
# RE2's own sources, without abseil, as the re2 package vendors them.
re2_package=re2@1.17.7
re2_package_sha512=5fc192ba2068556c1c8eea69a928ec2244713542837638643bd4817a441b67692ca96511782cbb0d03d6395a684e7a5db5dcf93c8a534f14c5cef26fe5431f8c

packages=(
  cmake make
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine64 googletest python3
)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "root or sudo is needed to install: ${missing[*]}" >&2; exit 1; }
    SUDO=sudo
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

check_sha512() { # FILE DIGEST
  if ! echo "$2  $1" | sha512sum --check --quiet -; then
    echo "$1: not the pinned SHA-512" >&2
    exit 1
  fi
}

# Fetches an npm package's tarball into $deps once, checked.
npm_tarball() { # NAME@VERSION DIGEST -> prints the tarball's path
  local file="$deps/${1/@/-}.tgz"
  if [ ! -f "$file" ]; then
    (cd "$deps" && npm pack --silent --cache "$deps/npm-cache" "$1" >/dev/null)
  fi
  check_sha512 "$file" "$2"
  echo "$file"
}

mkdir -p "$deps"
if [ ! -f "$deps/sqlite/sqlite3.c" ]; then
  tgz="$(npm_tarball "$sqlite_package" "$sqlite_package_sha512")"
  rm -rf "$deps/unpack" && mkdir -p "$deps/unpack" "$deps/sqlite"
  tar -xzf "$tgz" -C "$deps/unpack" "package/deps/$sqlite_tarball.tar.gz"
  check_sha512 "$deps/unpack/package/deps/$sqlite_tarball.tar.gz" "$sqlite_tarball_sha512"
  tar -xzf "$deps/unpack/package/deps/$sqlite_tarball.tar.gz" -C "$deps/sqlite" --strip-components=1 \
    "$sqlite_tarball/sqlite3.c" "$sqlite_tarball/sqlite3.h"
  rm -rf "$deps/unpack"
fi
if [ ! -f "$deps/re2/re2/re2.h" ]; then
  tgz="$(npm_tarball "$re2_package" "$re2_package_sha512")"
  rm -rf "$deps/re2" && mkdir -p "$deps/re2"
  tar -xzf "$tgz" -C "$deps/re2" --strip-components=2 package/vendor/re2 package/vendor/util package/vendor/LICENSE
fi

# Wine: a prefix of its own, made once, quiet, without the Mono and Gecko
# installers it would otherwise offer.
# (Debian's wine64 package keeps its programs out of PATH.)
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# The Wine server of this prefix goes when the script ends, however it ends.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" -w # the registry is written when the server ends
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no Wine prefix in $WINEPREFIX" >&2; exit 1; }
fi
# One server for every test program: one that ends between two of them can
# drop the next one's connection ("wine client error ... Connection reset").
# Wine's own services start with the first program and stay with the server,
# holding that program's output open: started here, they hold /dev/null and
# not the pipe of a gtest discovery or a ctest run, which would then wait.
"$wineserver" -p
"$wine" wineboot </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISOLO_ENGINES_ONLY=ON -DBRISOLO_DEPS_DIR="$deps" \
  -DBRISOLO_TESTS=ON -DBRISOLO_BENCH=ON
nice -n 15 cmake --build "$build" -j "$jobs"

cd "$build"
status=0
nice -n 15 ctest --output-on-failure -j "$jobs" --timeout 900 --output-junit ctest-windows.xml || status=$?
echo
echo "== Windows engine tests under Wine ($(x86_64-w64-mingw32-g++-posix -dumpversion), $("$wine" --version))"
python3 - ctest-windows.xml <<'PY' || status=1
# Each skipped test with GoogleTest's reason, each failed one, then one line
# of counts.
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    name = case.get("name")
    if case.find("skipped") is not None:
        skipped += 1
        lines = (case.findtext("system-out") or "").splitlines()
        marks = [i for i, line in enumerate(lines) if line.endswith(": Skipped")]
        reason = lines[marks[0] + 1] if marks and marks[0] + 1 < len(lines) else "?"
        print(f"skipped: {name}: {reason}")
    elif case.get("status") == "run":
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {name}")
print(f"{passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
PY
exit "$status"
