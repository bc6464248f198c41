#!/usr/bin/env bash
# Builds the project (Release) and starts the standalone program when it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
app="build/plugin/Sorvane_artefacts/Release/Standalone/Sorvane"
if [ -x "$app" ]; then
    exec "$app"
fi
echo "Built. The standalone program is not part of this build yet."
