#!/usr/bin/env bash
# Installs what is missing, builds the preview and opens a file in it (the
# bundled sample when none is given). Without a display it prints what the
# viewer shows instead of opening a window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Set-up and build progress go to stderr: stdout carries only the preview's output.
bash "$root/scripts/ensure-deps.sh" >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" -j "$(nproc)" --target brisolo-preview brisolo >&2
preview="$root/build/bin/brisolo-preview"
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec env QT_QPA_PLATFORM=offscreen "$preview" --dump "${args[@]}"
fi
exec "$preview" "${args[@]}"
