#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Extra arguments go to ctest (for example: -L shell).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KELVRA_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
export JACK_NO_START_SERVER=1
# Tests reach no machine but this one (the program's start-up update check included).
export KELVRA_NETWORK_LOOPBACK_ONLY=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
