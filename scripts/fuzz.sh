#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a while on a copy of its seed
# corpus. Usage: scripts/fuzz.sh [seconds per target, default 15] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(isotope_list selection_file number_format search measured_spectrum quadstar_sac trend gas_library series)

scripts/install-packages.sh clang libclang-rt-14-dev cmake ninja-build ccache

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOLVANE_BUILD_TESTS=OFF -DMOLVANE_BUILD_BENCHMARKS=OFF -DMOLVANE_BUILD_FUZZERS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DMOLVANE_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    echo "== fuzz_$target for ${seconds}s"
    # New inputs go to the scratch folder; the seed corpus in the repository stays as it is.
    build-fuzz/tests/fuzz/fuzz_"$target" "$work/$target" "tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" 2>&1 |
        grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|check failed' || true
    # Any one kind of finding is enough (ls would fail unless every kind was there).
    if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null ||
       compgen -G "$work/timeout-*" >/dev/null || compgen -G "$work/oom-*" >/dev/null; then
        mkdir -p build-fuzz/findings
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* build-fuzz/findings/ 2>/dev/null || true
        echo "fuzz_$target found a failure; inputs saved in build-fuzz/findings/" >&2
        exit 1
    fi
done
