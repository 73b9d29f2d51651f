#!/usr/bin/env bash
# Runs the benchmarks and prints, as Markdown, the core search against the
# plain recursion and a full analysis against starting a process.
#   bench/run.sh [build dir] [extra benchmark arguments...]
# REPETITIONS (default 3) sets how many runs each median is taken from.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [[ $# -gt 0 && $1 != --* ]]; then
  build=$1
  shift
fi
binary=$build/bench/molvane_bench
[[ -x $binary ]] || { echo "$binary not found: build with -DMOLVANE_BUILD_BENCHMARKS=ON first" >&2; exit 1; }

json=$(mktemp --suffix=.json)
trap 'rm -f "$json"' EXIT

"$binary" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@" >&2

python3 - "$json" "${REPETITIONS:-3}" <<'PY'
import json, sys

data = json.load(open(sys.argv[1]))
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# Median of the repetitions, or the single run when there were none.
times, counters, cases = {}, {}, []
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    if b.get("error_occurred"):
        continue
    parts = b["run_name"].split("/")
    kind = parts[0]
    case = "/".join(p for p in parts[1:] if ":" not in p and p != "real_time")
    # Wall time: the process start happens mostly outside this process.
    times[kind, case] = b["real_time"] * scale[b["time_unit"]]
    counters[kind, case] = b
    if kind in ("core_search", "plain_full", "plain_capped", "full_analysis") and case not in cases:
        cases.append(case)

def fmt(seconds):
    if seconds is None:
        return "—"
    for unit, factor in (("s", 1), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= factor:
            return f"{seconds / factor:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"

def ratio(slow, fast):
    return "" if slow is None or fast is None else f"{slow / fast:,.0f}×" if slow / fast >= 10 else f"{slow / fast:.2g}×"

spawn = times.get(("process_start", ""))
ctx = data["context"]
print(f"Host: {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz, load average "
      f"{', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))}; wall time, median of "
      f"{sys.argv[2]} runs.\n")
print("| Case | Results | Core search | Plain, to the end | Ratio | Plain, capped | Ratio "
      "| Full analysis | Analysis / process start |")
print("|---|---|---|---|---|---|---|---|---|")
for case in cases:
    core = times.get(("core_search", case))
    full = times.get(("plain_full", case))
    capped = times.get(("plain_capped", case))
    analysis = times.get(("full_analysis", case))
    c = next(counters[k, case] for k in ("core_search", "full_analysis", "plain_capped", "plain_full")
             if (k, case) in counters)
    found = counters.get(("plain_full", case), {}).get("results")
    results = f"{min(int(c['results']), 1023)}" + (" (cut" + (f", {int(found):,} in all)" if found else ")") if c["cut"] else "")
    share = "" if analysis is None or spawn is None else f"{analysis / spawn:.2g}"
    print(f"| {case} | {results} | {fmt(core)} | {fmt(full)} | {ratio(full, core)} | {fmt(capped)} "
          f"| {ratio(capped, core)} | {fmt(analysis)} | {share} |")

ranked = [(kind, case) for (kind, case) in times if kind.startswith("ranked_")]
if ranked:
    print()
    print("| Ranking | Scored | Existing | Complete | Time | Per composition | CPU per composition "
          "| Pattern skipped by the bound |")
    print("|---|---|---|---|---|---|---|---|")
    for kind, case in ranked:
        c = counters[kind, case]
        existing = "unknown" if c["existing"] < 0 else f"{int(c['existing']):,}"
        # CPU time is the benchmark thread's: when it alone ranks it is the
        # work, unlike wall time on a busy machine.
        cpu = (c["cpu_time"] * scale[c["time_unit"]] / c["scored"]
               if c.get("ranking_threads") == 1 and c["scored"] else None)
        skipped = f"{c['bound_skipped'] * 100:.2f}%" if "bound_skipped" in c else ""
        print(f"| {kind}/{case} | {int(c['scored']):,} | {existing} | {'yes' if c['complete'] else 'no'} "
              f"| {fmt(times[kind, case])} | {fmt(c['per_composition'])} | {fmt(cpu) if cpu else ''} | {skipped} |")

cli = [(case, t) for (kind, case), t in times.items() if kind == "cli_process"]
if cli and spawn:
    print()
    print("| molvane-cli as a process | Time | Against a bare process start |")
    print("|---|---|---|")
    for case, t in cli:
        print(f"| {case} | {fmt(t)} | {t / spawn:.2g}× |")

print()
for (kind, case), t in sorted(times.items()):
    if kind == "store_patterns":
        print(f"Patterns of a full store ({case}, {int(counters[kind, case]['results'])} rows): {fmt(t)}")
print(f"Starting a process (posix_spawn of /bin/true and waitpid): {fmt(spawn)}\n")

def goal(text, ok):
    print(f"- {'PASS' if ok else 'FAIL'}: {text}")

print("Goals:")
core, full = times.get(("core_search", "all/300/10")), times.get(("plain_full", "all/300/10"))
if core and full:
    goal(f"core ≥ 1000× faster than the plain recursion to the end on all/300/10: {full / core:,.0f}×",
         full / core >= 1000)
core, capped = times.get(("core_search", "all/1200/6")), times.get(("plain_capped", "all/1200/6"))
if core and capped:
    goal(f"core ≥ 100× faster than the capped plain recursion on all/1200/6: {capped / core:,.0f}×",
         capped / core >= 100)
if spawn:
    slower = [(case, times[("full_analysis", case)] / spawn) for case in cases
              if ("full_analysis", case) in times and times[("full_analysis", case)] >= spawn]
    goal("a full analysis costs less than starting a process on every case" +
         ("" if not slower else ": slower on " + ", ".join(f"{c} ({r:.2g}×)" for c, r in slower)),
         not slower)
PY
