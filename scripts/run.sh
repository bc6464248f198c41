#!/usr/bin/env bash
# Builds the project (Release) and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
app="build/plugin/Sorvane_artefacts/Release/Standalone/Sorvane"
if [ ! -x "$app" ]; then
    echo "The build did not produce $app" >&2
    exit 1
fi
exec "$app"
