// Benchmarks of explaining a whole scan: an air-like scan from 1 to 100 amu
// against a few elements and against every built-in one; the same kind of
// scan as an SRS analog export, read and explained with the gas library and
// the vacuum elements as molvane-cli does by default; and a crowded scan
// from 1 to 300 amu with 250 peaks. Then every scan of a real 188-cycle
// QuadStar file as a series, on one thread and on every core: its time per
// scan ("perScan") is what a series costs after the patterns are built.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/gas_columns.h"
#include "analysis/gas_library.h"
#include "analysis/isotope_pattern.h"
#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "analysis/settings.h"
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


void SelectVacuumElements(ElementTable& table)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        table.Slot(slot).selected = false;
    for (std::string_view symbol : kVacuumElements)
        table.Slot(SlotOf(table, symbol)).selected = true;
}

// What molvane-cli uses without a selection: every library gas, then ions of
// the vacuum elements.
ExplainOptions LibraryOptions(int atoms)
{
    ExplainOptions options;
    options.maxAtoms = atoms;
    options.gases = &BuiltInGasLibrary();
    options.allGases = true;
    return options;
}

const GasEntry& LibraryGas(std::string_view label)
{
    for (const GasEntry& gas : BuiltInGasLibrary().gases)
        if (gas.formula == label || gas.name == label)
            return gas;
    Fail("no library gas " + std::string(label));
    return BuiltInGasLibrary().gases.front();
}

// A gas as the library cracks it, its strongest m/z at height, by whole mass.
void AddGas(const ElementTable& table, std::string_view label, double height, std::vector<double>& byMass)
{
    const std::optional<GasColumn> gas = BuildGasColumn(table, LibraryGas(label));
    if (!gas)
        Fail("no column for " + std::string(label));
    const double amount = height / gas->column.At(gas->mz);
    for (int m = gas->column.first; m <= gas->column.Last() && m < static_cast<int>(byMass.size()); ++m)
        byMass[static_cast<std::size_t>(m)] += amount * gas->column.At(m);
}

std::string GasLabel(const ExplainedGas& gas)
{
    return gas.formula.value_or(gas.name);
}

bool Named(const ScanExplanation& explanation, std::string_view label)
{
    return std::any_of(explanation.gases.begin(), explanation.gases.end(),
                       [&](const ExplainedGas& gas) { return GasLabel(gas) == label; });
}

// Air with water, carbon dioxide and hydrogen, as a chamber after a leak
// shows them (Torr, N2 at 28 the tallest).
constexpr std::pair<std::string_view, double> kAirGases[] = {
    {"N2", 2e-7}, {"O2", 5e-8}, {"Ar", 2.4e-9}, {"H2O", 3e-8}, {"CO2", 1.2e-9}, {"H2", 8e-9},
};

// The air scan as an SRS analog export from 1 to 100 amu at ten points per
// amu: each mass a peak 0.25 amu wide a little off its whole mass, over
// noise that dips below zero.
std::string AirScanSrsText(const ElementTable& table)
{
    std::vector<double> byMass(102, 0.0);
    for (const auto& [gas, height] : kAirGases)
        AddGas(table, gas, height, byMass);
    std::string text = "Mar 04, 2024  10:15:02 AM\r\nResidual Gas Analyzer Software \r\nSoftware Version, 3.00\r\n\r\n"
                       "Analog Scan Setup:\r\n\r\nData Points in Scan, 991 \r\nUnits, Torr \r\nNoise Floor, 2 \r\n"
                       "Points Per AMU, 10\r\nScan Start Mass, 1, amu \r\nScan Stop Mass, 100, amu\r\n\r\n\r\n";
    std::uint32_t state = 5;
    char line[64];
    for (int tenth = 10; tenth <= 1000; ++tenth) {
        const double mass = tenth / 10.0;
        double value = 0.0;
        for (int m = std::max(1, tenth / 10 - 1); m <= std::min(100, tenth / 10 + 1); ++m)
            value += byMass[static_cast<std::size_t>(m)] * std::exp(-std::pow((mass - m - 0.05) / 0.25, 2));
        state = state * 1664525u + 1013904223u;
        value += 4e-14 * (static_cast<double>(state >> 8) / (1u << 24) - 0.5);
        std::snprintf(line, sizeof line, "%6.2f, %11.2E, \r\n", mass, value);
        text += line;
    }
    return text;
}

// The file molvane-cli reads in the whole-process measurement (bench/README.md).
std::string AirScanPath()
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/molvane-explain-air.txt";
}

void WriteAirScan(const std::string& text)
{
    std::FILE* file = std::fopen(AirScanPath().c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        Fail("cannot write " + AirScanPath());
}

void CheckAirScan(const std::string& text)
{
    ElementTable& table = Table();
    SelectVacuumElements(table);
    MeasuredSpectrum scan;
    const SpectrumReadResult read = ParseMeasuredSpectrum(text, scan);
    if (!read.ok || scan.format != "srs-ascii" || scan.pointCount != 991)
        Fail("the air scan reads as " + scan.format + " with " + std::to_string(scan.pointCount) + " points: " +
             read.message);
    const ScanExplanation explanation = ExplainScan(table, scan, LibraryOptions(kDefaultMaxAtoms));
    for (const auto& [gas, height] : kAirGases)
        if (!Named(explanation, gas))
            Fail("the air scan's explanation misses " + std::string(gas));
    if (!explanation.unexplained.empty())
        Fail("the air scan's explanation leaves " + std::to_string(explanation.unexplained.size()) + " peaks");
}

// Read and explained, as molvane-cli --explain does in-process.
void ExplainAirScan(benchmark::State& state, const std::string& text)
{
    ElementTable& table = Table();
    SelectVacuumElements(table);
    const ExplainOptions options = LibraryOptions(kDefaultMaxAtoms);
    ScanExplanation explanation;
    for (auto _ : state) {
        MeasuredSpectrum scan;
        ParseMeasuredSpectrum(text, scan);
        explanation = ExplainScan(table, scan, options);
        benchmark::DoNotOptimize(explanation.species.data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = static_cast<double>(explanation.peaks.size());
    state.counters["gases"] = static_cast<double>(explanation.gases.size());
    state.counters["species"] = static_cast<double>(explanation.species.size());
}

// Fluorocarbon- and hydrocarbon-like ions, one at each mass from 21 to 270
// (CcHhFf: as many F as the mass takes beside one C, then C and H), each
// with its isotope pattern at a height spread over four decades, beside
// air. Most have more than 6 atoms: the fit chooses among many near misses.
MeasuredSpectrum CrowdedScan(const ElementTable& table)
{
    std::vector<double> byMass(302, 0.0);
    for (const auto& [gas, height] : kAirGases)
        AddGas(table, gas, height, byMass);
    const int c = SlotOf(table, "C");
    const int h = SlotOf(table, "H");
    const int f = SlotOf(table, "F");
    std::uint32_t state = 3;
    for (int mass = 21; mass <= 270; ++mass) {
        state = state * 1664525u + 1013904223u;
        const int fluorines = (mass - 12) / 19 - static_cast<int>(state >> 30) % 2;
        const int rest = mass - 19 * std::max(0, fluorines);
        Composition ion{};
        ion[static_cast<std::size_t>(f)] = std::max(0, fluorines);
        ion[static_cast<std::size_t>(c)] = rest / 12;
        ion[static_cast<std::size_t>(h)] = rest % 12;
        const IsotopePattern pattern = ComputeIsotopePattern(table, ion);
        state = state * 1664525u + 1013904223u;
        const double height = 1e-12 * std::pow(10.0, 4.0 * static_cast<double>(state >> 8) / (1u << 24));
        double tallest = 0.0;
        for (double v : pattern)
            tallest = std::max(tallest, v);
        for (int m = mass; m <= 300 && m < static_cast<int>(pattern.size()); ++m)
            byMass[static_cast<std::size_t>(m)] += height * pattern[static_cast<std::size_t>(m)] / tallest;
    }
    MeasuredSpectrum spectrum;
    state = 9;
    for (int mass = 1; mass <= 300; ++mass) {
        state = state * 1664525u + 1013904223u;
        spectrum.intensity[static_cast<std::size_t>(mass)] =
            byMass[static_cast<std::size_t>(mass)] + 1e-14 * static_cast<double>(state >> 8) / (1u << 24);
        spectrum.reported[static_cast<std::size_t>(mass)] = true;
    }
    return spectrum;
}

// Half its masses are peaks, so the floor estimated from the quieter half
// would be a peak's: the noise is given, as --noise-floor does.
ExplainOptions CrowdedOptions()
{
    ExplainOptions options = LibraryOptions(6);
    options.noiseFloor = 1e-14;
    return options;
}

void CheckCrowdedScan()
{
    ElementTable& table = Table();
    SelectVacuumElements(table);
    const MeasuredSpectrum scan = CrowdedScan(table);
    const ScanExplanation explanation = ExplainScan(table, scan, CrowdedOptions());
    if (explanation.peaks.size() < 250)
        Fail("the crowded scan has " + std::to_string(explanation.peaks.size()) + " peaks");
    for (std::string_view gas : {"N2", "O2", "Ar"})
        if (!Named(explanation, gas))
            Fail("the crowded scan's explanation misses " + std::string(gas));
    if (explanation.species.size() < 60 || explanation.cancelled)
        Fail("the crowded scan's explanation has " + std::to_string(explanation.species.size()) + " ions");
}

void ExplainCrowdedScan(benchmark::State& state)
{
    ElementTable& table = Table();
    SelectVacuumElements(table);
    const MeasuredSpectrum scan = CrowdedScan(table);
    const ExplainOptions options = CrowdedOptions();
    ScanExplanation explanation;
    for (auto _ : state) {
        explanation = ExplainScan(table, scan, options);
        benchmark::DoNotOptimize(explanation.species.data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = static_cast<double>(explanation.peaks.size());
    state.counters["gases"] = static_cast<double>(explanation.gases.size());
    state.counters["species"] = static_cast<double>(explanation.species.size());
    state.counters["unexplained"] = static_cast<double>(explanation.unexplained.size());
}

}  // namespace
}  // namespace molvane::bench

namespace molvane::bench {
namespace {

// Every scan of a real multi-scan file explained as a series, as
// molvane-cli --explain FILE --every-scan does once the file is read.
void ExplainSeriesOfFile(benchmark::State& state, const std::string& path, int threads)
{
    ScanSet set;
    if (const SpectrumReadResult read = ReadScanSetFile(path, set); !read.ok) {
        state.SkipWithError(("cannot read " + path + ": " + read.message).c_str());
        return;
    }
    ElementTable& table = Table();
    SelectVacuumElements(table);
    ExplainOptions options = LibraryOptions(kDefaultMaxAtoms);
    SeriesExplanation series;
    for (auto _ : state) {
        series = ExplainSeries(table, set, options, {}, nullptr, threads);
        benchmark::DoNotOptimize(series.scans.data());
        benchmark::ClobberMemory();
    }
    state.counters["scans"] = static_cast<double>(series.scans.size());
    state.counters["gases"] = static_cast<double>(series.gases.size());
    state.counters["perScan"] = benchmark::Counter(static_cast<double>(set.scans.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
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
    const std::string air = AirScanSrsText(Table());
    CheckAirScan(air);
    WriteAirScan(air);
    CheckCrowdedScan();
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("explain/" + c.Name()).c_str(), Explain, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("explain_air_srs/library/vacuum", ExplainAirScan, air)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("explain_crowded/library/vacuum/6", ExplainCrowdedScan)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string sac = std::string(MOLVANE_REAL_SCANS_DIR) + "/quadstar-sac/test.sac";
    for (const int threads : {1, 0})
        benchmark::RegisterBenchmark(threads == 1 ? "explain_series/test.sac/1 thread" : "explain_series/test.sac/every core",
                                     ExplainSeriesOfFile, sac, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
