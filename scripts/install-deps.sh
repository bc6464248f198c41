#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benches need.
# Idempotent and non-interactive. Run it as root or as a user who may use
# sudo: it asks sudo for itself only when it is not root (a root shell, as
# in a container or CI, often has no sudo at all). clang, its sanitizer and
# libFuzzer run-times and llvm-symbolizer serve the sanitizer and fuzzing
# stages of scripts/test.sh. Xvfb, a small window manager (openbox), xprop
# and the DejaVu fonts serve the editor tests that open real windows and the
# plug-in validators' editor tests; xdotool and ImageMagick drive and
# capture them; librsvg2-bin serves scripts/make-images.sh. libmpg123
# decodes MP3 files; lame encodes the MP3 files that the tests read back
# (from a signal the tests make themselves). jackd2 gives
# the standalone tests a JACK dummy server to open a real audio device on
# (its question about real-time priority is answered "no" beforehand).
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config ccache git \
    juce-modules-source \
    libopenblas-dev libfftw3-dev librubberband-dev \
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev libmpg123-dev lame \
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    clang libclang-rt-14-dev llvm binutils \
    python3-sklearn libopenblas0-pthread \
    xvfb xauth x11-utils openbox fonts-dejavu-core \
    xdotool imagemagick xdg-utils \
    librsvg2-bin jackd2
