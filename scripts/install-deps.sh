#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are left alone. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-svg-dev qt6-declarative-dev libgl-dev
  # sound layer
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  portaudio19-dev libasound2-dev libudev-dev libjack-jackd2-dev
  librubberband-dev libqm-dsp-dev libebur128-dev libsoxr-dev
  libvorbis-dev libogg-dev lame
  # library, controllers, online
  libtag1-dev libportmidi-dev libhidapi-dev libqrencode-dev libcurl4-openssl-dev libsqlite3-dev
  libssl-dev qtkeychain-qt6-dev qt6-webengine-dev
  # online tests: a local HTTPS and FTP service, a keyring in a private D-Bus session, a QR reader,
  # certutil for the sign-in view's web engine to trust the tests' own authority
  python3 python3-pyftpdlib openssl dbus gnome-keyring zbar-tools libnss3-tools
  # tests: fixtures, a real audio server, a real window
  ffmpeg sox vorbis-tools jackd2 xvfb xauth x11-utils imagemagick fonts-dejavu-core
  # a second AAC encoder for the ADTS fixtures (VisualOn's)
  libvo-aacenc-dev
  # the fonts the skins name ("Arial", "Times New Roman"), metric-compatible
  fonts-liberation2
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: run as root or install sudo" >&2; exit 1
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
