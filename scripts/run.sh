#!/usr/bin/env bash
# Builds the standalone program (Release) and starts it. Only the program
# and what it links are built; scripts/test.sh builds the rest in the same
# build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Sorvane_Standalone
app="build/plugin/Sorvane_artefacts/Release/Standalone/Sorvane"
if [ ! -x "$app" ]; then
    echo "The build did not produce $app" >&2
    exit 1
fi
exec "$app"
