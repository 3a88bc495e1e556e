#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: packages already present are skipped, apt is only asked when something is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git mold clang-format
    juce-modules-source
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libsoxr-dev libstb-dev libhwy-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxtst-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core fonts-inter librsvg2-bin
    groff
    xvfb xauth
    sox
    libebur128-dev
    valgrind python3
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
