// Benchmarks of the composition search, the isotope patterns and a full
// analysis, against a plain one-atom-at-a-time recursion and against the
// cost of starting a process.

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/noise_floor.h"
#include "analysis/composition_search.h"
#include "analysis/isotope_pattern.h"
#include "analysis/measured_spectrum.h"
#include "analysis/ranked_search.h"
#include "analysis/spectrum_match.h"
#include "document/peak_analysis.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"
#include "plain_search.h"

extern char** environ;

namespace molvane::bench {
namespace {

struct Case {
    std::string elements;  // "HCNO", "all" or "H"
    int peak;
    int atoms;

    std::string Name() const { return elements + "/" + std::to_string(peak) + "/" + std::to_string(atoms); }
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (int peak : {28, 44, 100, 200, 499})
        for (int atoms : {10, 30})
            cases.push_back({"HCNO", peak, atoms});
    for (int peak : {100, 200, 300, 499, 999, 1200})
        for (int atoms : {5, 6, 10, 30})
            cases.push_back({"all", peak, atoms});
    cases.push_back({"H", 100000, 100000});
    return cases;
}

// The plain recursion visits every multiset of at most `atoms` atoms whose
// mass stays within the peak, and at each one scans the elements from its
// last one on: about 0.7 ns per scanned element here. These cases would scan
// from 7.6e10 (all/200/30, ~55 s) to 2.8e22 elements, so only their capped
// run is measured; bench/README.md lists the estimates.
bool PlainFullTooSlow(const Case& c)
{
    static const std::set<std::string> tooSlow = {
        "all/200/30", "all/300/30", "all/499/10",  "all/499/30",
        "all/999/10", "all/999/30", "all/1200/10", "all/1200/30",
    };
    return tooSlow.contains(c.Name());
}

ElementTable& Table()
{
    static RecordingMessageSink messages;
    static ElementTable table(messages);
    return table;
}

void Fail(const std::string& message)
{
    std::fprintf(stderr, "molvane_bench: %s\n", message.c_str());
    std::exit(1);
}

void Select(ElementTable& table, std::string_view elements)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        table.Slot(slot).selected = false;
    if (elements == "all") {
        for (int slot = 1; slot < table.elementCount; ++slot)
            table.Slot(slot).selected = true;
        if (table.SelectedCount() != 91)
            Fail("expected 91 built-in elements, found " + std::to_string(table.SelectedCount()));
        return;
    }
    std::vector<std::string_view> symbols;
    if (elements == "HCNO")
        symbols = {"H ", "C ", "N ", "O "};
    else if (elements == "H")
        symbols = {"H "};
    else
        Fail("unknown element set " + std::string(elements));
    for (std::string_view symbol : symbols) {
        const int slot = table.FindBySymbol(symbol);
        if (slot < 0)
            Fail("no element " + std::string(symbol));
        table.Slot(slot).selected = true;
    }
}

std::string Formula(const ElementTable& table, const Composition& composition)
{
    std::string text;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count <= 0)
            continue;
        std::string symbol = table.Slot(slot).SymbolText();
        if (symbol.ends_with(' '))
            symbol.pop_back();
        text += (text.empty() ? "" : " ") + symbol + std::to_string(count);
    }
    return text.empty() ? "(empty)" : text;
}

// Empty when the core's store holds exactly what the plain recursion kept.
std::string Disagreement(const ElementTable& table, const PlainResults& plain, const ResultStore& core)
{
    const long long kept = std::min<long long>(plain.count, kMaxResults);
    if (core.resultCount != kept)
        return "core kept " + std::to_string(core.resultCount) + " results, plain recursion " +
               std::to_string(kept);
    if (core.resultsCut != plain.cut)
        return std::string("core cut = ") + (core.resultsCut ? "true" : "false") + ", plain recursion cut = " +
               (plain.cut ? "true" : "false");
    for (int row = 0; row < core.resultCount; ++row) {
        const Composition& a = core.CompositionAt(row);
        const Composition& b = plain.kept[static_cast<std::size_t>(row)];
        if (a != b)
            return "row " + std::to_string(row) + ": core " + Formula(table, a) + ", plain recursion " +
                   Formula(table, b);
    }
    return {};
}

// Aborts unless the core search and the plain recursion agree on a case,
// so that every ratio below compares equal work.
void CheckAgreement(const Case& c, bool capped, const PlainResults& plain)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    static ResultStore core;
    CompositionSearch::SearchCompositions(table, c.peak, c.atoms, core);
    const std::string problem = Disagreement(table, plain, core);
    if (!problem.empty())
        Fail("core search and plain recursion" + std::string(capped ? " (capped)" : "") + " differ on " +
             c.Name() + ": " + problem);
}

void CheckBeforeRunning()
{
    ElementTable& table = Table();
    static PlainResults plain;

    // The comparator itself, on an answer worked out by hand.
    Select(table, "HCNO");
    PlainSearch(table, 28, 4, false, plain);
    std::string found;
    for (long long row = 0; row < std::min<long long>(plain.count, kMaxResults); ++row)
        found += (row > 0 ? ", " : "") + Formula(table, plain.kept[static_cast<std::size_t>(row)]);
    if (found != "H2 C1 N1, C1 O1, N2")
        Fail("plain recursion gives " + found + " for HCNO/28/4");

    const std::vector<Case> cases = {
        {"HCNO", 28, 4},  {"HCNO", 28, 10}, {"HCNO", 200, 30}, {"all", 100, 5},
        {"all", 200, 6},  {"all", 999, 5},  {"H", 1000, 1000}, {"H", 1000, 999},
    };
    for (const Case& c : cases) {
        for (bool capped : {false, true}) {
            Select(table, c.elements);
            PlainSearch(table, c.peak, c.atoms, capped, plain);
            CheckAgreement(c, capped, plain);
        }
    }
}

void CoreSearch(benchmark::State& state, const Case& c)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    ResultStore store;
    for (auto _ : state) {
        CompositionSearch::SearchCompositions(table, c.peak, c.atoms, store);
        benchmark::DoNotOptimize(store.resultCount);
        benchmark::ClobberMemory();
    }
    state.counters["results"] = store.resultCount;
    state.counters["cut"] = store.resultsCut ? 1 : 0;
}

void PlainRecursion(benchmark::State& state, const Case& c, bool capped)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    PlainResults plain;
    for (auto _ : state) {
        PlainSearch(table, c.peak, c.atoms, capped, plain);
        benchmark::DoNotOptimize(plain.count);
        benchmark::ClobberMemory();
    }
    state.counters["results"] = static_cast<double>(plain.count);
    state.counters["cut"] = plain.cut ? 1 : 0;
    state.counters["steps"] = static_cast<double>(plain.steps);
    CheckAgreement(c, capped, plain);
}

// What Set Center does: the search and every result's pattern.
void FullAnalysis(benchmark::State& state, const Case& c)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    PeakAnalysis document(table);
    document.centralPeak = c.peak;
    document.maxAtoms = c.atoms;
    for (auto _ : state) {
        if (document.RunAnalysis() != SearchStatus::Done) {
            state.SkipWithError("analysis refused the peak");
            break;
        }
        benchmark::DoNotOptimize(document.results.patternSpans.data());
        benchmark::ClobberMemory();
    }
    state.counters["results"] = document.results.resultCount;
    state.counters["cut"] = document.results.resultsCut ? 1 : 0;
}

// The patterns alone, for a store filled to its 1023 rows.
void StorePatterns(benchmark::State& state, const Case& c)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    ResultStore store;
    CompositionSearch::SearchCompositions(table, c.peak, c.atoms, store);
    if (store.resultCount != kMaxResults) {
        state.SkipWithError("the search does not fill the store");
        return;
    }
    for (auto _ : state) {
        for (int row = 0; row < store.resultCount; ++row)
            ComputeIsotopePattern(table, store, row);
        benchmark::DoNotOptimize(store.patternSpans.data());
        benchmark::ClobberMemory();
    }
    state.counters["results"] = store.resultCount;
}

// A spectrum with something at every mass around the peak, as a noisy
// measurement has; the scores then exercise the whole window.
MeasuredSpectrum NoisySpectrum(int peak)
{
    MeasuredSpectrum spectrum;
    for (int mass = std::max(0, peak - 10); mass <= std::min(kPatternBins - 1, peak + 10); ++mass) {
        spectrum.intensity[static_cast<std::size_t>(mass)] = mass == peak ? 1e-9 : 1e-12 * (1 + (mass % 3));
        spectrum.reported[static_cast<std::size_t>(mass)] = true;
    }
    spectrum.smallestReported = 1e-12;
    return spectrum;
}

// A ranked analysis: every composition scored, or as many as maxScored
// allows (0: the program's own time budget).
void RankedAnalysis(benchmark::State& state, const Case& c, long long maxScored)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    PeakAnalysis document(table);
    document.centralPeak = c.peak;
    document.maxAtoms = c.atoms;
    document.spectrum = NoisySpectrum(c.peak);
    document.spectrumName = "noisy";
    if (maxScored > 0) {
        document.rankingLimits.maxScored = maxScored;
        document.rankingLimits.timeBudget = std::chrono::hours(1);
    }
    for (auto _ : state) {
        document.RunAnalysis();
        benchmark::DoNotOptimize(document.ranking.rankOrder.data());
        benchmark::ClobberMemory();
    }
    state.counters["scored"] = static_cast<double>(document.ranking.scored);
    state.counters["existing"] = document.ranking.existing ? static_cast<double>(*document.ranking.existing) : -1.0;
    state.counters["complete"] = document.ranking.complete ? 1 : 0;
    state.counters["per_composition"] = benchmark::Counter(
        static_cast<double>(document.ranking.scored), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// Ranking on its own, every composition (or the first maxScored) with a
// given number of threads: the cost per composition, and the share of
// compositions the lower bound judged without their whole pattern.
void RankedThreads(benchmark::State& state, const Case& c, long long maxScored, int threads)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    const MeasuredSpectrum spectrum = NoisySpectrum(c.peak);
    RankingLimits limits;
    limits.timeBudget = kNoTimeBudget;
    limits.maxScored = maxScored;
    limits.threads = threads;
    ResultStore store;
    Ranking ranking;
    for (auto _ : state) {
        RankCompositions(table, c.peak, c.atoms, spectrum, NoiseFloor(spectrum, 0.0, kRankingNoiseFloor), limits, store, ranking);
        benchmark::DoNotOptimize(ranking.rankOrder.data());
        benchmark::ClobberMemory();
    }
    state.counters["scored"] = static_cast<double>(ranking.scored);
    state.counters["existing"] = ranking.existing ? static_cast<double>(*ranking.existing) : -1.0;
    state.counters["complete"] = ranking.complete ? 1 : 0;
    state.counters["ranking_threads"] = threads;
    state.counters["bound_skipped"] =
        ranking.scored > 0 ? static_cast<double>(ranking.boundSkipped) / static_cast<double>(ranking.scored) : 0.0;
    state.counters["per_composition"] = benchmark::Counter(
        static_cast<double>(ranking.scored), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

// The yardstick: a full analysis should cost less than starting a process.
void ProcessStart(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("/bin/true did not exit cleanly");
            break;
        }
    }
}

#ifdef MOLVANE_CLI_PATH
// The whole command line, started as a process with its output thrown away,
// beside the bare process start above.
void CliProcess(benchmark::State& state, std::vector<std::string> arguments)
{
    std::string program = MOLVANE_CLI_PATH;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    static std::string folder = [] {
        char name[] = "/tmp/molvane_bench.XXXXXX";
        return std::string(mkdtemp(name) ? name : "/");
    }();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("molvane-cli did not exit cleanly");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
#endif

void RegisterAll()
{
    // Wall time throughout: the process start is mostly spent in the child.
    for (const Case& c : AllCases()) {
        benchmark::RegisterBenchmark(("core_search/" + c.Name()).c_str(), CoreSearch, c)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        if (!PlainFullTooSlow(c))
            benchmark::RegisterBenchmark(("plain_full/" + c.Name()).c_str(), PlainRecursion, c, false)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->MinTime(0.2);  // a single iteration when one takes seconds
        benchmark::RegisterBenchmark(("plain_capped/" + c.Name()).c_str(), PlainRecursion, c, true)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MinTime(0.2);
        benchmark::RegisterBenchmark(("full_analysis/" + c.Name()).c_str(), FullAnalysis, c)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    for (const Case& c : {Case{"all", 300, 10}, Case{"all", 499, 10}})
        benchmark::RegisterBenchmark(("store_patterns/" + c.Name()).c_str(), StorePatterns, c)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    // Ranking: complete where that is quick, a fixed number of compositions
    // for the rate, and the program's own budget where there are far too many.
    for (const Case& c : {Case{"HCNO", 44, 10}, Case{"HCNO", 200, 30}, Case{"all", 100, 6}})
        benchmark::RegisterBenchmark(("ranked_complete/" + c.Name()).c_str(), RankedAnalysis, c, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const Case& c : {Case{"all", 300, 10}, Case{"all", 499, 10}})
        benchmark::RegisterBenchmark(("ranked_100000/" + c.Name()).c_str(), RankedAnalysis, c, 100000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("ranked_budget/all/300/10", RankedAnalysis, Case{"all", 300, 10}, 0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    // Ranking alone, one thread and two: every one of 8 million and of 27
    // million, and the first 3 million of the 27 million.
    for (const int threads : {1, 2}) {
        const std::string prefix = "ranked_" + std::to_string(threads) + (threads == 1 ? "thread" : "threads");
        for (const Case& c : {Case{"all", 250, 10}, Case{"all", 300, 10}})
            benchmark::RegisterBenchmark((prefix + "/" + c.Name()).c_str(), RankedThreads, c,
                                         std::numeric_limits<long long>::max(), threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
        benchmark::RegisterBenchmark((prefix + "_3000000/all/300/10").c_str(), RankedThreads, Case{"all", 300, 10},
                                     3'000'000, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("process_start", ProcessStart)->Unit(benchmark::kMicrosecond)->UseRealTime();
#ifdef MOLVANE_CLI_PATH
    const std::vector<std::pair<std::string, std::vector<std::string>>> cliCases = {
        {"HCNO/28/4", {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"}},
        // Every element: no --elements, in an empty folder without ElementsUsed.dat.
        {"all/300/10", {"--peak", "300", "--max-atoms", "10"}},
        {"all/300/10/json", {"--peak", "300", "--max-atoms", "10", "--format", "json"}},
    };
    for (const auto& [name, arguments] : cliCases)
        benchmark::RegisterBenchmark(("cli_process/" + name).c_str(), CliProcess, arguments)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
#endif
}

struct Arguments {
    int argc;
    char** argv;
    int exitCode = 0;
};

void* RunBenchmarks(void* data)
{
    auto& arguments = *static_cast<Arguments*>(data);
    benchmark::Initialize(&arguments.argc, arguments.argv);
    if (benchmark::ReportUnrecognizedArguments(arguments.argc, arguments.argv)) {
        arguments.exitCode = 1;
        return nullptr;
    }
    CheckBeforeRunning();
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return nullptr;
}

}  // namespace
}  // namespace molvane::bench

// The plain recursion goes one level per atom: 100000 levels for hydrogen at
// peak 100000, more than the main thread's default stack holds. So the
// benchmarks run on a thread with a large stack.
int main(int argc, char** argv)
{
    molvane::bench::Arguments arguments{argc, argv};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{512} << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, molvane::bench::RunBenchmarks, &arguments) != 0) {
        std::fprintf(stderr, "molvane_bench: cannot start the benchmark thread\n");
        return 1;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return arguments.exitCode;
}
