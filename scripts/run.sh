#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# Without a display it runs under Xvfb; without a sound card the sound layer uses its null device.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KELVRA_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/kelvra" "$@"
fi
exec "$build/bin/kelvra" "$@"
