// Benchmarks of explaining a whole scan: an air-like scan from 1 to 100 amu
// against a few elements and against every built-in one.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/isotope_pattern.h"
#include "analysis/scan_explain.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"

namespace molvane::bench {
namespace {

struct Case {
    std::string elements;  // "HCNOFSClAr" or "all"
    int atoms;
    bool doublyCharged;

    std::string Name() const
    {
        return elements + "/" + std::to_string(atoms) + (doublyCharged ? "/doubly" : "");
    }
};

ElementTable& Table()
{
    static RecordingMessageSink messages;
    static ElementTable table(messages);
    return table;
}

void Fail(const std::string& message)
{
    std::fprintf(stderr, "explain_bench: %s\n", message.c_str());
    std::exit(1);
}

int SlotOf(const ElementTable& table, std::string_view symbol)
{
    const int slot = table.FindTypedSymbol(symbol);
    if (slot <= 0)
        Fail("no element " + std::string(symbol));
    return slot;
}

void Select(ElementTable& table, std::string_view elements)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        table.Slot(slot).selected = elements == "all" && slot > 0 && slot < table.elementCount;
    if (elements == "all")
        return;
    if (elements != "HCNOFSClAr")
        Fail("unknown element set " + std::string(elements));
    for (std::string_view symbol : {"H", "C", "N", "O", "F", "S", "Cl", "Ar"})
        table.Slot(SlotOf(table, symbol)).selected = true;
}

struct Gas {
    std::vector<std::pair<std::string_view, int>> atoms;
    double amount;
};

// A leaking chamber with some water and carbon dioxide, the fragment ions
// of its gases and a little hydrogen, with noise below 1e-6 of the largest
// peak at every mass from 1 to 100.
MeasuredSpectrum AirLikeScan(const ElementTable& table)
{
    const std::vector<Gas> gases = {
        {{{"N", 2}}, 1.0},           {{{"O", 2}}, 0.27},  {{{"Ar", 1}}, 0.012}, {{{"H", 2}, {"O", 1}}, 0.05},
        {{{"C", 1}, {"O", 2}}, 0.004}, {{{"O", 1}}, 0.03},  {{{"O", 1}, {"H", 1}}, 0.012},
        {{{"N", 1}}, 0.07},          {{{"C", 1}}, 0.0006}, {{{"H", 2}}, 0.01},
    };
    MeasuredSpectrum spectrum;
    for (const Gas& gas : gases) {
        Composition composition{};
        for (const auto& [symbol, count] : gas.atoms)
            composition[static_cast<std::size_t>(SlotOf(table, symbol))] = count;
        const IsotopePattern pattern = ComputeIsotopePattern(table, composition);
        for (int mass = 1; mass <= 100; ++mass)
            spectrum.intensity[static_cast<std::size_t>(mass)] += gas.amount * pattern[static_cast<std::size_t>(mass)];
    }
    std::uint32_t state = 7;
    for (int mass = 1; mass <= 100; ++mass) {
        state = state * 1664525u + 1013904223u;
        spectrum.intensity[static_cast<std::size_t>(mass)] += 1e-6 * static_cast<double>(state >> 8) / (1u << 24);
        spectrum.reported[static_cast<std::size_t>(mass)] = true;
    }
    return spectrum;
}

ExplainOptions OptionsOf(const Case& c)
{
    ExplainOptions options;
    options.maxAtoms = c.atoms;
    options.doublyCharged = c.doublyCharged;
    return options;
}

// Aborts unless the explanation names the main gases, so that no timing is
// of a wrong answer.
void CheckBeforeRunning(const std::vector<Case>& cases)
{
    ElementTable& table = Table();
    const MeasuredSpectrum scan = AirLikeScan(table);
    for (const Case& c : cases) {
        Select(table, c.elements);
        const ScanExplanation explanation = ExplainScan(table, scan, OptionsOf(c));
        const std::vector<std::vector<std::pair<std::string_view, int>>> expected = {
            {{"N", 2}}, {{"O", 2}}, {{"Ar", 1}}, {{"H", 2}, {"O", 1}}, {{"C", 1}, {"O", 2}}};
        for (const auto& atoms : expected) {
            Composition composition{};
            for (const auto& [symbol, count] : atoms)
                composition[static_cast<std::size_t>(SlotOf(table, symbol))] = count;
            bool found = false;
            for (const ExplainedSpecies& species : explanation.species)
                found = found || (species.ion.charge == 1 && species.ion.composition == composition);
            if (!found) {
                std::string formula;
                for (const auto& [symbol, count] : atoms)
                    formula += std::string(symbol) + (count > 1 ? std::to_string(count) : "");
                Fail("the explanation on " + c.Name() + " misses " + formula);
            }
        }
    }
}

void Explain(benchmark::State& state, const Case& c)
{
    ElementTable& table = Table();
    Select(table, c.elements);
    const MeasuredSpectrum scan = AirLikeScan(table);
    const ExplainOptions options = OptionsOf(c);
    ScanExplanation explanation;
    for (auto _ : state) {
        explanation = ExplainScan(table, scan, options);
        benchmark::DoNotOptimize(explanation.species.data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = static_cast<double>(explanation.peaks.size());
    state.counters["trimmed"] = static_cast<double>(explanation.trimmedPeaks.size());
    state.counters["species"] = static_cast<double>(explanation.species.size());
}

}  // namespace
}  // namespace molvane::bench

int main(int argc, char** argv)
{
    using namespace molvane::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<Case> cases = {
        {"HCNOFSClAr", 6, false},
        {"HCNOFSClAr", 6, true},
        {"all", 6, false},
        {"all", 6, true},
    };
    CheckBeforeRunning(cases);
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("explain/" + c.Name()).c_str(), Explain, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
