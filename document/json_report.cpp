/*
 * Writes JSON for three views: a peak analysis (its solution list or its element list), the
 * explanation of one scan, and the explanation of a series of scans. Each builder drives one
 * JsonWriter through nested Begin/End calls. Every Key must be followed by exactly one value, and
 * every Begin must be closed by its End before Finish. Shared helpers write the selected symbols,
 * the isotope list name, atoms by symbol, times and the background, so the three outputs name
 * these alike. Wherever the data holds no figure, the output writes null rather than 0.
 */
#include "document/json_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/isotope_pattern.h"
#include "analysis/spectrum_match.h"
#include "document/json_writer.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"
#include "document/trend_report.h"

namespace molvane {

namespace {

// Starts at slot 1, so slot 0 is never written; symbols come out in table order, and the array is
// empty when nothing is selected.
void WriteSelectedSymbols(JsonWriter& json, const ElementTable& table)
{
    json.BeginArray();
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected)
            json.Text(TrimmedSymbol(table.Slot(slot)));
    }
    json.EndArray();
}

// The isotope list is named by its path, or "built-in" when the table has no path.
void WriteIsotopeListName(JsonWriter& json, const ElementTable& table)
{
    json.Text(table.isotopeListPath.empty() ? std::string_view("built-in") : std::string_view(table.isotopeListPath));
}

// The atoms of a composition by symbol; a symbol that two elements of an
// isotope list share keeps its first place and its last count, as a JSON
// object assigned member by member would.
void WriteAtoms(JsonWriter& json, const ElementTable& table, const Composition& composition)
{
    // Pairs are kept in first-seen order, which a sorted map would lose; the linear search runs
    // only over the distinct symbols of one composition.
    std::vector<std::pair<std::string, int>> atoms;
    for (int slot = 1; slot < table.elementCount; ++slot) {
        // Compositions are indexed by slot; a zero or negative count leaves the element out of the
        // object.
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count <= 0)
            continue;
        std::string symbol = TrimmedSymbol(table.Slot(slot));
        const auto same = std::find_if(atoms.begin(), atoms.end(), [&](const auto& atom) { return atom.first == symbol; });
        if (same != atoms.end())
            same->second = count;
        else
            atoms.emplace_back(std::move(symbol), count);
    }
    // Members are written only after collecting, so a repeated symbol reaches the writer as one
    // key.
    json.BeginObject();
    for (const auto& [symbol, count] : atoms) {
        json.Key(symbol);
        json.Integer(count);
    }
    json.EndObject();
}

// A value where there is one, null where there is none.
void WriteNumberOrNull(JsonWriter& json, bool present, double value)
{
    if (present)
        json.Number(value);
    else
        json.Null();
}

void WriteTextOrNull(JsonWriter& json, const std::optional<std::string>& text)
{
    if (text)
        json.Text(*text);
    else
        json.Null();
}

void WriteInts(JsonWriter& json, const std::vector<int>& values)
{
    json.BeginArray();
    for (const int value : values)
        json.Integer(value);
    json.EndArray();
}

// The solutions, written as each result is read: some 1 MB for 1023
// results, which a tree of values made many times slower than the analysis.
void WriteSolutions(JsonWriter& json, const PeakAnalysis& document)
{
    const ElementTable& table = document.table;
    const ResultStore& store = document.results;

    json.BeginObject();
    json.Key("peak");
    json.Integer(document.centralPeak);
    json.Key("maxAtoms");
    json.Integer(document.maxAtoms);
    json.Key("accuracy");
    json.Integer(document.accuracy);
    json.Key("possibleOnly");
    json.Bool(document.possibleOnly);
    json.Key("elements");
    WriteSelectedSymbols(json, table);
    json.Key("isotopeList");
    WriteIsotopeListName(json, table);
    // The match block appears only once the document is ranked; unranked results likewise carry no
    // score, misfit or indistinguishable keys (the same test below).
    if (document.Ranked()) {
        const Ranking& ranking = document.ranking;
        json.Key("match");
        json.BeginObject();
        json.Key("spectrum");
        json.Text(document.spectrumName);
        json.Key("noiseFloor");
        json.Number(ranking.noiseFloor);
        json.Key("scored");
        json.Integer(ranking.scored);
        json.Key("existing");
        // existing is optional: null when the ranking holds no count of existing compositions.
        if (ranking.existing)
            json.Unsigned(*ranking.existing);
        else
            json.Null();
        json.Key("complete");
        json.Bool(ranking.complete);
        json.EndObject();
    }

    json.Key("results");
    json.BeginArray();
    PatternRows patterns(table, store);
    // Results are written in shown order: place is the position in the view, and ShownRow maps it
    // to the stored row, so every lookup below uses row, not place.
    for (int place = 0; place < store.resultCount; ++place) {
        const int row = document.ShownRow(place);
        const Composition composition = store.CompositionAt(row);
        // patterns supplies each row's isotope pattern, which ShownPatternOf turns into the bins
        // and the share past them that the report shows.
        const ShownPatternRow shown = ShownPatternOf(document, row, patterns.Row(row));
        json.BeginObject();
        json.Key("formula");
        json.Text(FormulaText(table, composition));
        json.Key("atoms");
        WriteAtoms(json, table, composition);
        // NominalMass and AtomCount, from the row's elements alone.
        long long mass = 0;
        long long atoms = 0;
        // Blocks whose slot is kSlotCount or more count towards atoms but add no mass; both sums
        // are long long, wider than the int counts they add up.
        for (const AtomBlock& block : store.BlocksAt(row)) {
            if (block.slot < kSlotCount)
                mass += static_cast<long long>(block.count) * table.Slot(block.slot).NominalMass();
            atoms += block.count;
        }
        json.Key("mass");
        json.Integer(mass);
        json.Key("atomCount");
        json.Integer(atoms);
        json.Key("pattern");
        // The same bins the report shows; percentages are left unrounded.
        json.BeginArray();
        for (const ShownBin& bin : shown.bins) {
            json.BeginObject();
            json.Key("mass");
            json.Integer(bin.mass);
            json.Key("percent");
            // A fraction of 0.761 is written as 76.1, not rounded to the report's digits.
            json.Number(bin.fraction * 100.0);
            json.EndObject();
        }
        json.EndArray();
        // The fraction of molecules past the last pattern bin: 0 unless some are heavier than 499.
        json.Key("beyond");
        json.Number(shown.past);
        if (document.Ranked()) {
            // A result that could not be scored has a null score.
            const double misfit = document.ranking.misfits[static_cast<std::size_t>(row)];
            json.Key("score");
            json.Number(std::isnan(misfit) ? misfit : MatchScore(misfit));
            json.Key("misfit");
            json.Number(misfit);
            // The same mark as the report's: fits as well as the best within the noise.
            json.Key("indistinguishable");
            json.Bool(IndistinguishableFromBest(document, row));
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("cut");
    json.Bool(store.resultsCut);
    json.EndObject();
}

void WriteElementList(JsonWriter& json, const PeakAnalysis& document)
{
    const ElementTable& table = document.table;
    json.BeginObject();
    json.Key("isotopeList");
    WriteIsotopeListName(json, table);
    json.Key("elements");
    json.BeginArray();
    // The same elements the report lists.
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const ElementRecord& element = table.Slot(slot);
        // Unselected elements are listed only when showUnused is non-zero, as in the report's
        // list.
        if (!element.selected && document.showUnused == 0)
            continue;
        json.BeginObject();
        json.Key("atomicNumber");
        json.Integer(element.atomicNumber);
        json.Key("symbol");
        json.Text(TrimmedSymbol(element));
        json.Key("name");
        json.Text(ElementName(element.atomicNumber));
        json.Key("selected");
        json.Bool(element.selected);
        json.Key("isotopes");
        json.BeginArray();
        for (const IsotopeEntry& isotope : element.isotopes) {
            // Isotope entries with mass number 0 are skipped, so only filled entries are written.
            if (isotope.massNumber == 0)
                continue;
            json.BeginObject();
            json.Key("mass");
            json.Integer(isotope.massNumber);
            json.Key("abundance");
            json.Number(isotope.abundance);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void WritePeak(JsonWriter& json, const PeakAnalysis& document)
{
    // displayMode picks the view: kSolutions writes the solution list, and every other mode writes
    // the element list.
    if (document.displayMode == kSolutions)
        WriteSolutions(json, document);
    else
        WriteElementList(json, document);
}

}  // namespace

std::string BuildPeakJson(const PeakAnalysis& document)
{
    JsonWriter json;
    // Only the solution list grows large: 1 kB is reserved per result plus 1 kB, e.g. 1024 + 1023
    // × 1024 = 1,048,576 bytes for 1023 results, so the buffer need not grow while writing.
    if (document.displayMode == kSolutions)
        json.Reserve(1024 + static_cast<std::size_t>(document.results.resultCount) * 1024);
    WritePeak(json, document);
    return json.Finish();
}

void WritePeakJson(const PeakAnalysis& document, std::ostream& out)
{
    // Given out, the writer sends its text to the stream instead of building a string; the string
    // Finish returns is discarded.
    JsonWriter json(&out);
    WritePeak(json, document);
    json.Finish();
}

namespace {

// The background taken off, or null.
void WriteBackground(JsonWriter& json, const ExplainSource& source)
{
    // The key is always written, so "background" is present in every output; an empty
    // backgroundFile means none was taken off.
    json.Key("background");
    if (source.backgroundFile.empty()) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("file");
    json.Text(source.backgroundFile);
    json.Key("scale");
    json.Number(source.backgroundScale);
    json.Key("massesLeftOut");
    json.Integer(source.backgroundMassesLeftOut);
    json.EndObject();
}

// What a scan's time is: seconds on the file's own clock as
// "YYYY-MM-DDTHH:MM:SS.sss", seconds from the start as a number, or null.
void WriteTime(JsonWriter& json, const std::optional<ReadingTime>& time)
{
    // clock tells an absolute time from elapsed seconds; the same seconds field holds both.
    if (!time)
        json.Null();
    else if (time->clock)
        json.Text(ClockText(time->seconds));
    else
        json.Number(time->seconds);
}

}  // namespace

std::string BuildExplainJson(const ElementTable& table, const ExplainSource& source, const ScanExplanation& explanation,
                             JsonLayout layout)
{
    // spectrum may be null. The scan fields then fall back to empty text or 0, and time falls back
    // to null.
    const MeasuredSpectrum* spectrum = source.spectrum;
    JsonWriter json(nullptr, layout);
    json.BeginObject();
    json.Key("scan");
    json.BeginObject();
    json.Key("file");
    json.Text(source.fileName);
    json.Key("format");
    json.Text(spectrum ? std::string_view(spectrum->format) : std::string_view());
    json.Key("unit");
    json.Text(spectrum ? std::string_view(spectrum->unit) : std::string_view());
    json.Key("scans");
    json.Integer(spectrum ? spectrum->scanCount : 0);
    json.Key("scanIndex");
    json.Integer(spectrum ? spectrum->scanIndex : 0);
    json.Key("time");
    WriteTime(json, spectrum ? spectrum->time : std::nullopt);
    json.EndObject();
    json.Key("elements");
    WriteSelectedSymbols(json, table);
    json.Key("isotopeList");
    WriteIsotopeListName(json, table);
    json.Key("maxAtoms");
    json.Integer(source.options.maxAtoms);
    json.Key("doublyCharged");
    json.Bool(source.options.doublyCharged);
    json.Key("noiseFloor");
    json.Number(explanation.noiseFloor);
    json.Key("noiseFloorEstimated");
    json.Bool(explanation.noiseFloorEstimated);
    json.Key("defaultElements");
    json.Bool(source.defaultElements);
    WriteBackground(json, source);

    // Gas keys appear only when the explanation tried gases; an ion-only explanation has no
    // library, gases or verdicts.
    if (explanation.gasesTried) {
        json.Key("library");
        // library is empty text when the options carry no library.
        json.Text(source.options.gases != nullptr ? std::string_view(source.options.gases->origin) : std::string_view());
        json.Key("gases");
        json.BeginArray();
        // An empty pressureUnit means the scan's unit is no pressure. Pressure, its sigma and its
        // unit then go null, while the shares are still written.
        const bool pressure = !explanation.pressureUnit.empty();
        for (const ExplainedGas& gas : explanation.gases) {
            json.BeginObject();
            json.Key("name");
            json.Text(gas.name);
            json.Key("formula");
            WriteTextOrNull(json, gas.formula);
            json.Key("mz");
            json.Integer(gas.mz);
            json.Key("intensity");
            json.Number(gas.intensity);
            json.Key("share");
            json.Number(gas.share);
            // A pressure only where the scan's unit is one.
            json.Key("pressure");
            WriteNumberOrNull(json, pressure, gas.pressure);
            json.Key("pressureSigma");
            WriteNumberOrNull(json, pressure, gas.pressureSigma);
            json.Key("pressureUnit");
            WriteTextOrNull(json, pressure ? std::optional<std::string>(explanation.pressureUnit) : std::nullopt);
            json.Key("pressureShare");
            json.Number(gas.pressureShare);
            json.Key("pressureShareSigma");
            json.Number(gas.pressureShareSigma);
            json.Key("lowerBound");
            json.Bool(gas.lowerBound);
            json.Key("sensitivity");
            json.Number(gas.sensitivity);
            json.Key("source");
            json.Text(gas.source);
            json.Key("alternatives");
            json.BeginArray();
            for (const std::string& alternative : gas.alternatives)
                json.Text(alternative);
            json.EndArray();
            json.Key("undecidedBy");
            WriteInts(json, gas.undecidedBy);
            json.Key("decidedBy");
            WriteInts(json, gas.decidedBy);
            json.Key("contradictedBy");
            WriteInts(json, gas.contradictedBy);
            json.Key("rival");
            // An empty rival is written as null rather than as an empty string.
            WriteTextOrNull(json, gas.rival.empty() ? std::nullopt : std::optional<std::string>(gas.rival));
            json.EndObject();
        }
        json.EndArray();
        json.Key("verdicts");
        json.BeginArray();
        for (const Verdict& verdict : explanation.verdicts) {
            json.BeginObject();
            json.Key("kind");
            json.Text(verdict.kind);
            json.Key("text");
            json.Text(verdict.text);
            json.EndObject();
        }
        json.EndArray();
    }

    json.Key("species");
    json.BeginArray();
    // Species are written in the explanation's order; alternatives are named by IonText, "Ar++"
    // for a doubly charged ion.
    for (const ExplainedSpecies& one : explanation.species) {
        json.BeginObject();
        json.Key("formula");
        json.Text(FormulaText(table, one.ion.composition));
        json.Key("atoms");
        WriteAtoms(json, table, one.ion.composition);
        json.Key("charge");
        json.Integer(one.ion.charge);
        json.Key("mass");
        json.Integer(one.mass);
        json.Key("mz");
        json.Integer(one.mz);
        json.Key("intensity");
        json.Number(one.intensity);
        json.Key("share");
        json.Number(one.share);
        json.Key("alternatives");
        json.BeginArray();
        for (const Ion& alternative : one.alternatives)
            json.Text(IonText(table, alternative));
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();

    json.Key("peaks");
    json.BeginArray();
    // Peaks follow the order of explanation.masses; fitted is always a number, and only measured
    // and residual can be null.
    for (const ExplainedMass& mass : explanation.masses) {
        // A mass the file gives no value for was not measured: null, not 0.
        const bool measured = spectrum == nullptr || spectrum->Reported(mass.mass);
        json.BeginObject();
        json.Key("mass");
        json.Integer(mass.mass);
        json.Key("measured");
        WriteNumberOrNull(json, measured, mass.measured);
        json.Key("fitted");
        json.Number(mass.fitted);
        json.Key("residual");
        WriteNumberOrNull(json, measured, mass.residual);
        json.Key("contributions");
        json.BeginArray();
        for (const Contribution& part : mass.contributions) {
            // part.species indexes gases when part.gas is set and species otherwise. An index
            // outside its list skips the contribution rather than reading past the vector.
            if (part.gas) {
                if (part.species < 0 || part.species >= static_cast<int>(explanation.gases.size()))
                    continue;
                const ExplainedGas& gas = explanation.gases[static_cast<std::size_t>(part.species)];
                json.BeginObject();
                json.Key("kind");
                json.Text("gas");
                json.Key("gas");
                json.Text(gas.name);
                json.Key("formula");
                WriteTextOrNull(json, gas.formula);
                json.Key("intensity");
                json.Number(part.intensity);
                json.EndObject();
                continue;
            }
            if (part.species < 0 || part.species >= static_cast<int>(explanation.species.size()))
                continue;
            const Ion& ion = explanation.species[static_cast<std::size_t>(part.species)].ion;
            json.BeginObject();
            json.Key("kind");
            json.Text("ion");
            json.Key("formula");
            json.Text(FormulaText(table, ion.composition));
            json.Key("charge");
            json.Integer(ion.charge);
            json.Key("intensity");
            json.Number(part.intensity);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();

    json.Key("unexplained");
    WriteInts(json, explanation.unexplained);
    // The ion fit stops at speciesLimit ions; capped when it did with masses unexplained.
    json.Key("speciesLimit");
    json.Integer(explanation.speciesLimit);
    json.Key("speciesCapped");
    json.Bool(explanation.speciesCapped);
    // Peaks read past the detector's range: lower bounds.
    json.Key("saturated");
    WriteInts(json, explanation.saturated);
    // Masses that read clearly below the background taken off.
    json.Key("belowBackground");
    WriteInts(json, explanation.belowBackground);
    // Masses read on the side of a neighbour's peak: no peaks, not fitted.
    json.Key("flanks");
    json.BeginArray();
    // of is the neighbouring mass whose peak the flank lies on.
    for (const ExplainedFlank& flank : explanation.flanks) {
        json.BeginObject();
        json.Key("mass");
        json.Integer(flank.mass);
        json.Key("of");
        json.Integer(flank.of);
        json.EndObject();
    }
    json.EndArray();
    // Peaks where only the best candidatesPerPeak compositions were tried.
    json.Key("trimmedPeaks");
    WriteInts(json, explanation.trimmedPeaks);
    // Each list is written beside the option that bounds it, so a reader can tell how far the
    // search went at those peaks.
    json.Key("candidatesPerPeak");
    json.Integer(source.options.candidatesPerPeak);
    // Peaks where only the first maxScoredPerPeak compositions in search order were scored.
    json.Key("cappedPeaks");
    WriteInts(json, explanation.cappedPeaks);
    json.Key("maxScoredPerPeak");
    json.Integer(source.options.maxScoredPerPeak);
    json.EndObject();
    return json.Finish();
}

// Scan-level fields come from the ScanSet, not from a spectrum; with no set, format and unit are
// empty and scans is 0.
std::string BuildSeriesJson(const ElementTable& table, const SeriesSource& source, const SeriesExplanation& series,
                            JsonLayout layout)
{
    JsonWriter json(nullptr, layout);
    json.BeginObject();
    json.Key("scan");
    json.BeginObject();
    json.Key("file");
    json.Text(source.base.fileName);
    json.Key("format");
    json.Text(source.set != nullptr ? ScanLayoutName(source.set->layout) : "");
    json.Key("unit");
    json.Text(source.set != nullptr ? std::string_view(source.set->unit) : std::string_view());
    json.Key("scans");
    json.Integer(source.set != nullptr ? static_cast<long long>(source.set->scans.size()) : 0);
    json.EndObject();
    json.Key("elements");
    WriteSelectedSymbols(json, table);
    json.Key("isotopeList");
    WriteIsotopeListName(json, table);
    json.Key("noiseFloorEstimated");
    // The floor counts as estimated unless the options carry one the user gave; each scan's own
    // floor is written below.
    json.Bool(!IsUserNoiseFloor(source.base.options.noiseFloor));
    json.Key("defaultElements");
    json.Bool(source.base.defaultElements);
    WriteBackground(json, source.base);
    json.Key("library");
    json.Text(source.base.options.gases != nullptr ? std::string_view(source.base.options.gases->origin)
                                                   : std::string_view());
    // The series has one pressure unit; when it is empty, every pressure cell below is null while
    // the shares remain.
    const bool pressure = !series.pressureUnit.empty();
    json.Key("pressureUnit");
    WriteTextOrNull(json, pressure ? std::optional<std::string>(series.pressureUnit) : std::nullopt);
    // The fixed set, each with what does not change from scan to scan.
    json.Key("gases");
    json.BeginArray();
    // series.gases is the fixed set, and each scan's gases match it by position. That is why the
    // per-scan entries take their name and formula from here.
    for (const GasEntry* gas : series.gases) {
        json.BeginObject();
        json.Key("name");
        json.Text(gas->name);
        json.Key("formula");
        WriteTextOrNull(json, gas->formula);
        json.Key("sensitivity");
        json.Number(gas->sensitivity);
        json.Key("source");
        json.Text(gas->Source());
        json.EndObject();
    }
    json.EndArray();
    json.Key("cancelled");
    json.Bool(series.cancelled);
    json.Key("series");
    json.BeginArray();
    for (const SeriesScan& scan : series.scans) {
        json.BeginObject();
        json.Key("scanIndex");
        json.Integer(scan.scanIndex);
        json.Key("time");
        WriteTime(json, scan.time);
        json.Key("complete");
        json.Bool(scan.complete);
        json.Key("noiseFloor");
        // A scan that was not explained has a null noise floor and null figures for every gas.
        WriteNumberOrNull(json, scan.explained, scan.noiseFloor);
        json.Key("gases");
        json.BeginArray();
        // The loop stops at the shorter of the two lists, so only positions both hold are written.
        for (std::size_t g = 0; g < scan.gases.size() && g < series.gases.size(); ++g) {
            const SeriesGas& gas = scan.gases[g];
            // known needs the scan explained and at least one of the gas's masses read; lowerBound
            // is written regardless.
            const bool known = scan.explained && gas.readable;
            json.BeginObject();
            json.Key("name");
            json.Text(series.gases[g]->name);
            json.Key("formula");
            WriteTextOrNull(json, series.gases[g]->formula);
            json.Key("pressure");
            WriteNumberOrNull(json, known && pressure, gas.pressure);
            json.Key("pressureSigma");
            WriteNumberOrNull(json, known && pressure, gas.pressureSigma);
            json.Key("pressureShare");
            WriteNumberOrNull(json, known, gas.pressureShare);
            json.Key("share");
            WriteNumberOrNull(json, known, gas.share);
            json.Key("lowerBound");
            json.Bool(gas.lowerBound);
            json.EndObject();
        }
        json.EndArray();
        json.Key("saturated");
        WriteInts(json, scan.saturated);
        json.Key("unexplained");
        WriteInts(json, scan.unexplained);
        // belowBackground appears only when a background was taken off, whereas the single-scan
        // JSON always writes it.
        if (!source.base.backgroundFile.empty()) {
            json.Key("belowBackground");
            WriteInts(json, scan.belowBackground);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

}  // namespace molvane
