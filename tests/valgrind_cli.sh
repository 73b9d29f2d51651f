#!/usr/bin/env bash
# Runs molvane-cli under valgrind's memcheck over the benchmark cases (and a
# few file and JSON paths); any memory error or leak fails the test.
#   tests/valgrind_cli.sh CLI
set -euo pipefail
cli=$1
command -v valgrind >/dev/null || { echo "skipped: valgrind is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A measured spectrum around 44 and 100, for the ranked runs.
printf 'Mass;Intensity\n43;1,0E-12\n44;1,0E-9\n45;1,2E-11\n46;4,0E-12\n99;1,0E-12\n100;5,0E-10\n101;3,0E-11\n' > scan.csv

cases=()
for peak in 28 44 100 200 499; do
    for atoms in 10 30; do cases+=("--elements H,C,N,O --peak $peak --max-atoms $atoms"); done
done
for peak in 100 200 300 499 999 1200; do
    for atoms in 5 6 10 30; do cases+=("--peak $peak --max-atoms $atoms"); done
done
cases+=("--elements H --peak 100000 --max-atoms 100000"
        "--elements C,O --peak 44 --format json --accuracy 4"
        "--list-elements --show-unused --output elements.txt"
        "--isotopes elements.txt --peak 56 --format json"
        "--peak 0"
        "--elements H,C,N,O --peak 44 --max-atoms 10 --match scan.csv --format json"
        "--peak 100 --max-atoms 5 --match scan.csv --noise-floor 1e-11"
        "--peak 300 --max-atoms 10 --match scan.csv")

failed=0
for arguments in "${cases[@]}"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    if ! valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
            "$cli" $arguments > /dev/null 2> valgrind.log; then
        if grep -q '==[0-9]*==' valgrind.log; then
            echo "memcheck found a problem with: molvane-cli $arguments"
            cat valgrind.log
            failed=$((failed + 1))
        fi
    fi
done
echo "memcheck: ${#cases[@]} runs of molvane-cli, $failed with problems"
[ "$failed" -eq 0 ]
