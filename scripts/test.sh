#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev fonts-dejavu-core)
scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure
