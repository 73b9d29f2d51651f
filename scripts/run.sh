#!/usr/bin/env bash
# Installs what the desktop program needs (Debian 12), builds it and starts
# it in the current folder, where it looks for ElementsUsed.dat; arguments
# go to the program (e.g. a selection file to open).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The same build as scripts/test.sh, which shares build/ with it.
packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev qt6-svg-dev fonts-dejavu-core)
"$root/scripts/install-packages.sh" "${packages[@]}"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target molvane
exec "$root/build/molvane" "$@"
