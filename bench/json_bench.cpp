// The JSON writer: a full list of solutions as molvane-cli writes it, and
// numbers alone against a tree of the same values dumped by nlohmann-json.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "document/json_report.h"
#include "document/json_writer.h"
#include "document/peak_analysis.h"
#include "element_data/message_sink.h"

namespace molvane::bench {
namespace {

// Every element at a peak, with the patterns built row by row as written,
// as molvane-cli --peak N has it.
struct Solutions {
    RecordingMessageSink messages;
    std::unique_ptr<ElementTable> table = std::make_unique<ElementTable>(messages);
    PeakAnalysis document{*table};

    explicit Solutions(int peak)
    {
        document.keepPatterns = false;
        document.centralPeak = peak;
        if (document.RunAnalysis() != SearchStatus::Done) {
            std::fprintf(stderr, "json_bench: the search at %d failed\n", peak);
            std::exit(1);
        }
    }
};

// Takes what is written and keeps nothing, as /dev/null.
class Discard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int overflow(int c) override { return c; }
};

void PeakJson(benchmark::State& state)
{
    const Solutions solutions(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = BuildPeakJson(solutions.document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["results"] = solutions.document.results.resultCount;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void PeakJsonStreamed(benchmark::State& state)
{
    const Solutions solutions(static_cast<int>(state.range(0)));
    Discard discard;
    std::ostream out(&discard);
    for (auto _ : state)
        WritePeakJson(solutions.document, out);
    state.counters["results"] = solutions.document.results.resultCount;
}

std::vector<double> Percentages(std::size_t count)
{
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> percent(0.0, 100.0);
    std::vector<double> values(count);
    for (double& value : values)
        value = percent(random);
    return values;
}

// An array of numbers through the writer; per number.
void WriterNumbers(benchmark::State& state)
{
    const std::vector<double> values = Percentages(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        JsonWriter json;
        json.BeginArray();
        for (const double value : values)
            json.Number(value);
        json.EndArray();
        const std::string text = json.Finish();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The same array as a tree, built and dumped by the library.
void TreeNumbers(benchmark::State& state)
{
    const std::vector<double> values = Percentages(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        nlohmann::ordered_json tree = nlohmann::ordered_json::array();
        for (const double value : values)
            tree.push_back(value);
        const std::string text = tree.dump(2) + "\n";
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(PeakJson)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakJsonStreamed)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(WriterNumbers)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeNumbers)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace molvane::bench

BENCHMARK_MAIN();
