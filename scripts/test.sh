#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every
# test; then builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every fuzz target for a short while, and
# runs the tests of the threaded work under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev qt6-svg-dev fonts-dejavu-core valgrind clang libclang-rt-14-dev poppler-utils
          desktop-file-utils appstream groff-base dpkg-dev ccache)
scripts/install-packages.sh "${packages[@]}"

# Four builds of one tree: ccache lets a second run on the machine reuse the first's work.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_REQUIRE_GUI=ON -DMOLVANE_WARNINGS_AS_ERRORS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2

# Every fuzz target for a short while, with its sanitizers.
bash scripts/fuzz.sh 15

# The sanitizer job: any report stops the test that made it, and so fails the run.
cmake -S . -B build-sanitize -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_REQUIRE_GUI=ON \
    -DMOLVANE_BUILD_BENCHMARKS=OFF -DMOLVANE_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j2

# The work on other threads under ThreadSanitizer: the ranking's threads, a
# series' and a batch of files' threads, BackgroundWork, and a document's ranking and a scan's explanation on it.
# Only those tests are built (molvane_thread_tests, molvane_gui_thread_tests),
# at -O1 with line tables, which is enough for the reports. Qt's own threads are left out
# (tests/tsan.supp). QProcess starts molvane-cli by vfork, whose child marks
# the shared memory as forked from a process with threads; without
# die_after_fork=0 ThreadSanitizer would then stop the test itself at its next
# thread.
cmake -S . -B build-tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_REQUIRE_GUI=ON \
    -DMOLVANE_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-tsan --target molvane_thread_tests molvane_gui_thread_tests
export TSAN_OPTIONS="die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
build-tsan/tests/molvane_thread_tests --gtest_filter='RankedSearch.*:Series.*:CliSeries.*'
QT_QPA_PLATFORM=offscreen build-tsan/tests/gui/molvane_gui_thread_tests \
    --gtest_filter='AnalysisWork.*:BackgroundWorkAlone.*:ScanDocument.*'
