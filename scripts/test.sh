#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every
# test; then builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev qt6-svg-dev fonts-dejavu-core valgrind clang libclang-rt-14-dev poppler-utils
          desktop-file-utils appstream groff-base dpkg-dev)
scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_REQUIRE_GUI=ON -DMOLVANE_WARNINGS_AS_ERRORS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2

# Every fuzz target for a short while, with its sanitizers.
bash scripts/fuzz.sh 15

# The sanitizer job: any report stops the test that made it, and so fails the run.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_REQUIRE_GUI=ON \
    -DMOLVANE_BUILD_BENCHMARKS=OFF -DMOLVANE_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j2
