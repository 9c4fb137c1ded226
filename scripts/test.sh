#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Extra arguments go to ctest (for example: -L shell).
#
# Without arguments (or with arguments that name the label "sanitize") the sound layer, the
# document readers and their tests are also built with AddressSanitizer and UBSan in
# build/sanitize and run there under the label "sanitize". KELVRA_SANITIZE=0 leaves that
# out, KELVRA_SANITIZE=1 runs it whatever the arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KELVRA_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
export JACK_NO_START_SERVER=1
# Tests reach no machine but this one (the program's start-up update check included).
export KELVRA_NETWORK_LOOPBACK_ONLY=1

sanitize=0
[ $# -eq 0 ] && sanitize=1
for a in "$@"; do
  case "$a" in *sanitize*) sanitize=1 ;; esac
done
case "${KELVRA_SANITIZE:-}" in
  0|OFF|off|no) sanitize=0 ;;
  1|ON|on|yes) sanitize=1 ;;
esac

status=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@" || status=$?

if [ "$sanitize" = 1 ]; then
  san="$build/sanitize"
  cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE="${KELVRA_BUILD_TYPE:-Release}" -DKELVRA_SANITIZE=ON >/dev/null
  cmake --build "$san" --parallel "$(nproc)" --target kelvra_sanitize
  ctest --test-dir "$san" --output-on-failure --parallel "$(nproc)" -L sanitize "$@" || status=$?
fi
exit "$status"
