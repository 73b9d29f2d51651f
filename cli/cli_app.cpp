#include "cli/cli_app.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "analysis/spectrum_match.h"
#include "document/match_text.h"
#include "document/shown_rows.h"
#include "document/text_report.h"
#include "element_data/file_io.h"

#ifndef MOLVANE_VERSION
#define MOLVANE_VERSION "unknown"
#endif

namespace molvane::cli {

namespace {

constexpr std::string_view kProgramName = "molvane-cli";

std::ostream& Complain(std::ostream& err)
{
    return err << kProgramName << ": ";
}

std::string Indented(std::string_view text)
{
    std::string indented = "  ";
    for (const char c : text) {
        indented += c;
        if (c == '\n')
            indented += "  ";
    }
    return indented;
}

std::string HelpFooter()
{
    std::ostringstream text;
    text << "Elements:\n"
         << "  Without --elements or --selection, the selection is read from " << kDefaultSelectionFile << "\n"
         << "  in the working directory (one atomic number per line) when that file exists;\n"
         << "  otherwise every element of the isotope list is used.\n"
         << "\n"
         << "Limits:\n"
         << "  --peak 1 to " << kMaxCentralPeak << "; --max-atoms 0 or more (counts beyond what the peak\n"
         << "  allows change nothing); --accuracy 0 to " << kMaxAccuracy << ". At most " << kMaxResults
         << " compositions are\n"
         << "  listed; when there are more, a warning on stderr says so and the exit status\n"
         << "  stays 0.\n"
         << "\n"
         << "Matching (--match FILE):\n"
         << "  The file holds a measured spectrum: a mass and an intensity per line,\n"
         << "  separated by a comma, a semicolon, tabs or blanks, after any header lines.\n"
         << Indented(kMatchExplanation) << "\n"
         << "  The results come best first, each with its score and misfit against the\n"
         << "  noise; in JSON each has \"indistinguishable\", true where the report marks it.\n"
         << "\n"
         << "Scan files (--match FILE, --explain FILE):\n"
         << "  Two columns (mass and intensity), and the scan exports of RGA programs:\n"
         << "  SRS ASCII (.txt), QUADERA ASCII (.asc), Extorr CSV, PV MassSpec (.dat) and\n"
         << "  QuadStar (.sac), recognised by their content. A file of several scans gives\n"
         << "  the last complete one unless --scan N names another. Analog points become\n"
         << "  one intensity per whole mass: the apex of a peak within " << kApexReach << " amu, else the\n"
         << "  trace's value at the whole mass. Trend (pressure versus time) files are\n"
         << "  refused.\n"
         << "\n"
         << "Explaining a scan (--explain FILE):\n"
         << Indented(ExplainMethodText()) << "\n"
         << "\n"
         << "Exit status:\n"
         << "  0  success, also when no composition is found\n"
         << "  1  a file could not be read or written\n"
         << "  2  bad usage: an unknown option or element symbol, a value that is not a\n"
         << "     whole number or is out of range";
    return text.str();
}

// Digits after an optional minus: such text that does not parse overflowed int.
bool IsDigitRun(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads a whole-number option value into target; false after telling why.
bool ReadNumber(const std::string& option, const std::string& text, int minimum, int maximum, int& target,
                std::ostream& err)
{
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value && !IsDigitRun(text)) {
        Complain(err) << option << ": \"" << text << "\" is not a whole number\n";
        return false;
    }
    // Digits beyond the int range are out of range like any other value.
    if (!value || *value < minimum || *value > maximum) {
        Complain(err) << option << " must be from " << minimum << " to " << maximum << ", not " << text << '\n';
        return false;
    }
    target = *value;
    return true;
}

std::vector<std::string> SplitSymbols(const std::string& text)
{
    std::vector<std::string> symbols;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string symbol = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "H, C, N" is written often enough to accept the blanks.
        const std::size_t first = symbol.find_first_not_of(" \t");
        const std::size_t last = symbol.find_last_not_of(" \t");
        symbols.push_back(first == std::string::npos ? std::string() : symbol.substr(first, last - first + 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return symbols;
}

// Checks that a file can be opened for reading before the core reads it, so
// the user learns the system's reason (the core only says "not found") and
// no fallback is announced that the command line does not take.
bool CheckReadable(const std::string& path, std::ostream& err)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        Complain(err) << "cannot read " << path << ": " << std::strerror(EISDIR) << '\n';
        return false;
    }
    errno = 0;
    const FileReader reader(path);
    if (!reader.IsOpen()) {
        const int error = errno;
        Complain(err) << "cannot read " << path << ": " << (error != 0 ? std::strerror(error) : "cannot open") << '\n';
        return false;
    }
    return true;
}

// Applies --elements; false (after telling which) for a symbol the loaded list lacks.
bool SelectSymbols(ElementTable& table, const std::vector<std::string>& symbols, std::ostream& err)
{
    std::string unknown;
    if (table.SelectSymbols(symbols, &unknown))
        return true;
    Complain(err) << "unknown element symbol \"" << unknown << "\" in --elements\n";
    return false;
}

// Loads the isotope list and applies the selection the options ask for.
int PrepareTable(ElementTable& table, const CliOptions& options, std::ostream& err)
{
    if (!options.isotopePath.empty()) {
        if (!CheckReadable(options.isotopePath, err) || !table.LoadIsotopeList(options.isotopePath))
            return kExitFileError;
    }
    if (options.elements)
        return SelectSymbols(table, *options.elements, err) ? kExitSuccess : kExitUsage;

    std::string selectionPath = options.selectionPath;
    if (selectionPath.empty()) {
        // Its absence is the normal case for a script: say nothing then.
        std::error_code ignored;
        if (!std::filesystem::exists(std::string(kDefaultSelectionFile), ignored))
            return kExitSuccess;
        selectionPath = kDefaultSelectionFile;
    }
    if (!CheckReadable(selectionPath, err) || !table.ReadSelectionFile(selectionPath))
        return kExitFileError;
    return kExitSuccess;
}

int WriteResult(const std::string& text, const CliOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.outputPath.empty()) {
        out << text;
        out.flush();
        if (!out) {
            Complain(err) << "cannot write standard output\n";
            return kExitFileError;
        }
        return kExitSuccess;
    }
    const WriteOutcome outcome = WriteFileReplacing(options.outputPath, text);
    if (!outcome.ok) {
        Complain(err) << "cannot write " << options.outputPath << ": " << outcome.error << '\n';
        return kExitFileError;
    }
    return kExitSuccess;
}

nlohmann::ordered_json SelectedSymbolsJson(const ElementTable& table)
{
    nlohmann::ordered_json symbols = nlohmann::ordered_json::array();
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected)
            symbols.push_back(TrimmedSymbol(table.Slot(slot)));
    }
    return symbols;
}

nlohmann::ordered_json IsotopeListName(const ElementTable& table)
{
    return table.isotopeListPath.empty() ? std::string("built-in") : table.isotopeListPath;
}

nlohmann::ordered_json AtomsJson(const ElementTable& table, const Composition& composition)
{
    nlohmann::ordered_json atoms = nlohmann::ordered_json::object();
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count > 0)
            atoms[TrimmedSymbol(table.Slot(slot))] = count;
    }
    return atoms;
}

// Writes JSON as nlohmann-json's dump(2) lays it out, byte for byte, into a
// string as it goes: no tree of values is built. Numbers go through the
// library's own formatting; a string that needs escaping through its dump.
class JsonText {
public:
    // With a sink, what is written goes on to it whenever some 16 kB have
    // gathered, so the whole text never sits in memory.
    explicit JsonText(std::string& out, std::ostream* sink = nullptr) : out_(out), sink_(sink) {}

    // Hands what has gathered to the sink, when there is one and enough.
    void Pass(std::size_t atLeast = 16 * 1024)
    {
        if (sink_ && out_.size() >= atLeast) {
            sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
            out_.clear();
        }
    }

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view key)
    {
        Next();
        // A plain key and what follows it in one piece.
        std::array<char, 64> quoted;
        if (key.size() + 4 <= quoted.size() && Plain(key)) {
            quoted[0] = '"';
            std::copy(key.begin(), key.end(), quoted.begin() + 1);
            std::copy_n("\": ", 3, quoted.begin() + 1 + static_cast<std::ptrdiff_t>(key.size()));
            out_.append(quoted.data(), key.size() + 4);
        } else {
            String(key);
            out_.append(": ", 2);
        }
        keyed_ = true;
    }

    void Number(double value)
    {
        Item();
        if (!std::isfinite(value)) {
            out_ += "null";
            return;
        }
        std::array<char, 64> buffer{};
        const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    }
    void Integer(long long value)
    {
        Item();
        std::array<char, 24> buffer{};
        const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    }
    void Unsigned(std::uint64_t value)
    {
        Item();
        std::array<char, 24> buffer{};
        const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    }
    void Bool(bool value)
    {
        Item();
        out_ += value ? "true" : "false";
    }
    void Null()
    {
        Item();
        out_ += "null";
    }
    void Text(std::string_view value)
    {
        Item();
        String(value);
    }

private:
    // Printable ASCII without quote or backslash is written as it is; the
    // rest as the library escapes it (and replaces what is not UTF-8).
    static bool Plain(std::string_view value)
    {
        return std::all_of(value.begin(), value.end(),
                           [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    }
    void String(std::string_view value)
    {
        if (Plain(value)) {
            out_ += '"';
            out_ += value;
            out_ += '"';
            return;
        }
        out_ += nlohmann::ordered_json(std::string(value))
                    .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // Before a value: an array's separator and indent; a key has written them.
    void Item()
    {
        if (keyed_)
            keyed_ = false;
        else if (!counts_.empty())
            Next();
    }
    void Next()
    {
        if (!counts_.empty()) {
            // The separator, the line end and the indent in one piece.
            const bool first = counts_.back()++ == 0;
            out_.append(Indent(counts_.size()) - (first ? 0 : 1), IndentLength(counts_.size()) + (first ? 0 : 1));
        }
    }
    // ",\n" and the indent of depth levels; from its second character without the comma.
    const char* Indent(std::size_t depth)
    {
        while (indent_.size() < 2 + 2 * depth)
            indent_ += ' ';
        return indent_.data() + 1;
    }
    static std::size_t IndentLength(std::size_t depth) { return 1 + 2 * depth; }
    void Open(char bracket)
    {
        Item();
        out_ += bracket;
        counts_.push_back(0);
    }
    void Close(char bracket)
    {
        const int count = counts_.back();
        counts_.pop_back();
        if (count > 0)
            out_.append(Indent(counts_.size()), IndentLength(counts_.size()));
        out_ += bracket;
    }

    std::string& out_;
    std::ostream* sink_;
    std::vector<int> counts_;  // items so far in each open container
    std::string indent_ = ",\n";
    bool keyed_ = false;
};

// The atoms of a composition by symbol; a symbol that two elements of an
// isotope list share keeps its first place and its last count, as a JSON
// object assigned member by member would.
void WriteAtoms(JsonText& json, const ElementTable& table, const Composition& composition)
{
    std::vector<std::pair<std::string, int>> atoms;
    for (int slot = 1; slot < table.elementCount; ++slot) {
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
    json.BeginObject();
    for (const auto& [symbol, count] : atoms) {
        json.Key(symbol);
        json.Integer(count);
    }
    json.EndObject();
}

// The solutions as JSON, written as each result is read: some 1 MB for
// 1023 results, which a tree of values made many times slower than the
// analysis. With a sink it goes there as it is written, and nothing is
// returned.
std::string SolutionsJson(const PeakAnalysis& document, std::ostream* sink = nullptr)
{
    const ElementTable& table = document.table;
    const ResultStore& store = document.results;

    std::string text;
    text.reserve(sink ? 20 * 1024 : 1024 + static_cast<std::size_t>(store.resultCount) * 1024);
    JsonText json(text, sink);
    json.BeginObject();
    json.Key("peak");
    json.Integer(document.centralPeak);
    json.Key("maxAtoms");
    json.Integer(document.maxAtoms);
    json.Key("accuracy");
    json.Integer(document.accuracy);
    json.Key("elements");
    json.BeginArray();
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected)
            json.Text(TrimmedSymbol(table.Slot(slot)));
    }
    json.EndArray();
    json.Key("isotopeList");
    json.Text(table.isotopeListPath.empty() ? std::string("built-in") : table.isotopeListPath);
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
    for (int place = 0; place < store.resultCount; ++place) {
        const int row = document.ShownRow(place);
        const Composition composition = store.CompositionAt(row);
        const ShownPatternRow shown = ShownPatternOf(document, row, patterns.Row(row));
        json.BeginObject();
        json.Key("formula");
        json.Text(FormulaText(table, composition));
        json.Key("atoms");
        WriteAtoms(json, table, composition);
        // NominalMass and AtomCount, from the row's elements alone.
        long long mass = 0;
        long long atoms = 0;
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
        json.Pass();
    }
    json.EndArray();
    json.Key("cut");
    json.Bool(store.resultsCut);
    json.EndObject();
    text += '\n';
    json.Pass(0);
    return text;
}

nlohmann::ordered_json ElementListJson(const PeakAnalysis& document)
{
    const ElementTable& table = document.table;
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    // The same elements the report lists.
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const ElementRecord& element = table.Slot(slot);
        if (!element.selected && document.showUnused == 0)
            continue;
        nlohmann::ordered_json isotopes = nlohmann::ordered_json::array();
        for (const IsotopeEntry& isotope : element.isotopes) {
            if (isotope.massNumber != 0)
                isotopes.push_back({{"mass", isotope.massNumber}, {"abundance", isotope.abundance}});
        }
        elements.push_back({
            {"atomicNumber", element.atomicNumber},
            {"symbol", TrimmedSymbol(element)},
            {"name", std::string(ElementName(element.atomicNumber))},
            {"selected", element.selected},
            {"isotopes", std::move(isotopes)},
        });
    }
    return {
        {"isotopeList", IsotopeListName(table)},
        {"elements", std::move(elements)},
    };
}

nlohmann::ordered_json ExplainJson(const ElementTable& table, const ExplainSource& source,
                                   const ScanExplanation& explanation)
{
    const MeasuredSpectrum* spectrum = source.spectrum;
    nlohmann::ordered_json species = nlohmann::ordered_json::array();
    for (const ExplainedSpecies& one : explanation.species) {
        nlohmann::ordered_json alternatives = nlohmann::ordered_json::array();
        for (const Ion& alternative : one.alternatives)
            alternatives.push_back(IonText(table, alternative));
        species.push_back({
            {"formula", FormulaText(table, one.ion.composition)},
            {"atoms", AtomsJson(table, one.ion.composition)},
            {"charge", one.ion.charge},
            {"mass", one.mass},
            {"mz", one.mz},
            {"intensity", one.intensity},
            {"share", one.share},
            {"alternatives", std::move(alternatives)},
        });
    }
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const ExplainedMass& mass : explanation.masses) {
        nlohmann::ordered_json contributions = nlohmann::ordered_json::array();
        for (const Contribution& part : mass.contributions) {
            if (part.species < 0 || part.species >= static_cast<int>(explanation.species.size()))
                continue;
            const Ion& ion = explanation.species[static_cast<std::size_t>(part.species)].ion;
            contributions.push_back({{"formula", FormulaText(table, ion.composition)},
                                     {"charge", ion.charge},
                                     {"intensity", part.intensity}});
        }
        // A mass the file gives no value for was not measured: null, not 0.
        const bool measured = spectrum == nullptr || spectrum->Reported(mass.mass);
        peaks.push_back({
            {"mass", mass.mass},
            {"measured", measured ? nlohmann::ordered_json(mass.measured) : nlohmann::ordered_json()},
            {"fitted", mass.fitted},
            {"residual", measured ? nlohmann::ordered_json(mass.residual) : nlohmann::ordered_json()},
            {"contributions", std::move(contributions)},
        });
    }
    return {
        {"scan",
         {
             {"file", source.fileName},
             {"format", spectrum ? spectrum->format : std::string()},
             {"unit", spectrum ? spectrum->unit : std::string()},
             {"scans", spectrum ? spectrum->scanCount : 0},
             {"scanIndex", spectrum ? spectrum->scanIndex : 0},
         }},
        {"elements", SelectedSymbolsJson(table)},
        {"isotopeList", IsotopeListName(table)},
        {"maxAtoms", source.options.maxAtoms},
        {"doublyCharged", source.options.doublyCharged},
        {"noiseFloor", explanation.noiseFloor},
        {"noiseFloorEstimated", explanation.noiseFloorEstimated},
        {"species", std::move(species)},
        {"peaks", std::move(peaks)},
        {"unexplained", explanation.unexplained},
        // Peaks where only the best candidatesPerPeak compositions were tried.
        {"trimmedPeaks", explanation.trimmedPeaks},
        {"candidatesPerPeak", source.options.candidatesPerPeak},
        // Peaks where only the first maxScoredPerPeak compositions in search order were scored.
        {"cappedPeaks", explanation.cappedPeaks},
        {"maxScoredPerPeak", source.options.maxScoredPerPeak},
    };
}

std::string DumpJson(const nlohmann::ordered_json& json)
{
    // A path from the command line need not be UTF-8: replace what is not
    // rather than fail.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int RunExplain(const CliOptions& options, ElementTable& table, std::ostream& out, std::ostream& err)
{
    MeasuredSpectrum spectrum;
    const SpectrumReadResult read = ReadMeasuredSpectrumFile(options.explainPath, spectrum, {options.scan});
    if (!read.ok) {
        Complain(err) << options.explainPath << ": " << read.message << '\n';
        return kExitFileError;
    }
    ExplainSource source;
    source.fileName = options.explainPath;
    source.spectrum = &spectrum;
    source.options.maxAtoms = options.maxAtoms;
    source.options.noiseFloor = options.noiseFloor;
    source.options.doublyCharged = options.doublyCharged;
    const ScanExplanation explanation = ExplainScan(table, spectrum, source.options);
    const std::string text = options.format == OutputFormat::Json ? BuildExplainJson(table, source, explanation)
                                                                  : BuildExplainReport(table, source, explanation);
    return WriteResult(text, options, out, err);
}

}  // namespace

std::string BuildExplainJson(const ElementTable& table, const ExplainSource& source, const ScanExplanation& explanation)
{
    return DumpJson(ExplainJson(table, source, explanation));
}

void StreamMessageSink::ShowMessage(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        Complain(err_) << line << '\n';
}

std::optional<int> ParseWholeNumber(const std::string& text)
{
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return value;
}

std::string BuildJson(const PeakAnalysis& document)
{
    return document.displayMode == kSolutions ? SolutionsJson(document) : DumpJson(ElementListJson(document));
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;

    CLI::App app(
        "Lists the compositions of the selected elements whose nominal masses add up to a mass peak, "
        "each with its isotope pattern.",
        std::string(kProgramName));
    app.set_version_flag("--version", std::string(kProgramName) + " " + MOLVANE_VERSION);

    // Numbers are taken as text and parsed here, so that "12abc" or "1e3"
    // are refused rather than read in part.
    std::string peakText;
    std::string maxAtomsText;
    std::string accuracyText;
    std::string elementsText;
    std::string formatText = "report";
    const std::string peakRange = "1 to " + std::to_string(kMaxCentralPeak);
    auto* peakOption =
        app.add_option("--peak", peakText, "Nominal mass of the peak, " + peakRange + "; runs the search")
            ->type_name("N");
    auto* maxAtomsOption =
        app.add_option("--max-atoms", maxAtomsText, "Most atoms in a composition (default " + std::to_string(kDefaultMaxAtoms) + ")")->type_name("N");
    auto* accuracyOption =
        app.add_option("--accuracy", accuracyText, "Digits after the point of percentages, 0 to 4 (default 1)")
            ->type_name("N");
    auto* elementsOption = app.add_option("--elements", elementsText, "Elements to use, by symbol as written (H,C,N,O)")
                               ->type_name("LIST");
    auto* selectionOption =
        app.add_option("--selection", options.selectionPath, "Selection file to use instead of ElementsUsed.dat")
            ->type_name("FILE");
    elementsOption->excludes(selectionOption);
    app.add_option("--isotopes", options.isotopePath, "Isotope list to load instead of the built-in one")
        ->type_name("FILE");
    app.add_flag("--list-elements", options.listElements, "Print the element list instead of the compositions");
    app.add_flag("--show-unused", options.showUnused, "List the unselected elements too");
    app.add_option("--format", formatText, "report (the text report, CR LF line ends; default) or json")
        ->type_name("FORMAT");
    app.add_option("--output", options.outputPath, "Write to this file instead of standard output")->type_name("FILE");
    app.add_option("--match", options.matchPath,
                   "Rank the compositions against this measured spectrum (mass and intensity pairs), best first")
        ->type_name("FILE");
    auto* explainOption =
        app.add_option("--explain", options.explainPath,
                       "Explain a whole scan: which ions make which peaks, with isotopes and alternatives")
            ->type_name("FILE");
    std::string scanText;
    auto* scanOption =
        app.add_option("--scan", scanText, "Which scan of a file with several, from 1 (default: the last complete one)")
            ->type_name("N");
    app.add_flag("--doubly-charged", options.doublyCharged,
                 "--explain also tries doubly charged ions (Ar++ at 20, CO2++ at 22)");
    explainOption->excludes(peakOption);
    explainOption->excludes("--match");
    explainOption->excludes("--list-elements");
    std::string noiseFloorText;
    auto* noiseFloorOption =
        app.add_option("--noise-floor", noiseFloorText,
                       "Intensity below which --match ignores differences (default: the smallest in the spectrum); "
                       "for --explain, the noise of the scan (default: estimated from its quiet masses)")
            ->type_name("X");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Built only when the help is asked for.
        app.footer(HelpFooter());
        out << app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return parsed;
    } catch (const CLI::ParseError& error) {
        Complain(err) << error.what() << "\nRun with --help for more information.\n";
        parsed.exitStatus = kExitUsage;
        return parsed;
    }

    parsed.exitStatus = kExitUsage;
    if (peakOption->count() > 0) {
        int peak = 0;
        if (!ReadNumber("--peak", peakText, 1, kMaxCentralPeak, peak, err))
            return parsed;
        options.peak = peak;
    }
    if (maxAtomsOption->count() > 0 && !ReadNumber("--max-atoms", maxAtomsText, 0, INT_MAX, options.maxAtoms, err))
        return parsed;
    if (accuracyOption->count() > 0 && !ReadNumber("--accuracy", accuracyText, 0, kMaxAccuracy, options.accuracy, err))
        return parsed;
    if (elementsOption->count() > 0)
        options.elements = SplitSymbols(elementsText);
    if (scanOption->count() > 0 && !ReadNumber("--scan", scanText, 1, INT_MAX, options.scan, err))
        return parsed;
    if (explainOption->count() > 0 && options.explainPath.empty()) {
        Complain(err) << "--explain needs the name of a scan file\n";
        return parsed;
    }
    if (scanOption->count() > 0 && options.matchPath.empty() && options.explainPath.empty()) {
        Complain(err) << "--scan picks a scan of the file of --match or --explain; neither was given\n";
        return parsed;
    }
    if (options.doublyCharged && options.explainPath.empty()) {
        Complain(err) << "--doubly-charged applies to --explain only\n";
        return parsed;
    }
    if (noiseFloorOption->count() > 0) {
        double floor = 0.0;
        const char* const end = noiseFloorText.data() + noiseFloorText.size();
        const auto [stop, error] = std::from_chars(noiseFloorText.data(), end, floor);
        if (noiseFloorText.empty() || error != std::errc() || stop != end || !std::isfinite(floor) || floor < 0.0) {
            Complain(err) << "--noise-floor must be a number of 0 or more, not \"" << noiseFloorText << "\"\n";
            return parsed;
        }
        options.noiseFloor = floor;
    }
    if (formatText == "report") {
        options.format = OutputFormat::Report;
    } else if (formatText == "json") {
        options.format = OutputFormat::Json;
    } else {
        Complain(err) << "--format must be report or json, not \"" << formatText << "\"\n";
        return parsed;
    }

    parsed.exitStatus = kExitSuccess;
    parsed.run = true;
    return parsed;
}

int Run(const CliOptions& options, std::ostream& out, std::ostream& err)
{
    StreamMessageSink messages(err);
    // The table is some 40 kB: keep it off the stack. Its constructor loads
    // the built-in list with every element selected and shows no message.
    const auto table = std::make_unique<ElementTable>(messages);
    if (const int status = PrepareTable(*table, options, err); status != kExitSuccess)
        return status;

    if (!options.explainPath.empty())
        return RunExplain(options, *table, out, err);

    PeakAnalysis document(*table);
    if (!options.matchPath.empty()) {
        MeasuredSpectrum spectrum;
        const SpectrumReadResult read = ReadMeasuredSpectrumFile(options.matchPath, spectrum, {options.scan});
        if (!read.ok) {
            Complain(err) << options.matchPath << ": " << read.message << '\n';
            return kExitFileError;
        }
        document.SetSpectrum(spectrum, spectrum.NameWithScan(options.matchPath));
        document.noiseFloor = options.noiseFloor;
        // A count, not the clock: the same command gives the same answer on any machine.
        document.rankingLimits.timeBudget = kNoTimeBudget;
        document.rankingLimits.maxScored = kCliMaxScored;
    }
    // The list is written once: each pattern is built as it is written.
    document.keepPatterns = false;
    document.accuracy = options.accuracy;
    document.maxAtoms = options.maxAtoms;
    document.showUnused = options.showUnused ? 1 : 0;
    document.displayMode = kElementList;
    if (options.peak && !options.listElements) {
        document.centralPeak = *options.peak;
        if (document.RunAnalysis() == SearchStatus::PeakTooLarge) {
            Complain(err) << "--peak must be at most " << kMaxCentralPeak << '\n';
            return kExitUsage;
        }
        if (document.Ranked()) {
            // Only an incomplete ranking deserves a warning; a complete one is the whole answer.
            if (!document.ranking.complete)
                Complain(err) << RankingNote(document) << '\n';
        } else if (document.results.resultsCut) {
            Complain(err) << "only the first " << kMaxResults
                          << " compositions are listed; there are more (lower --max-atoms or select fewer elements)\n";
        }
    }

    if (options.outputPath.empty()) {
        // Straight to standard output as it is written.
        if (options.format == OutputFormat::Report) {
            WriteTextReport(document, out);
            return WriteResult({}, options, out, err);
        }
        if (document.displayMode == kSolutions) {
            SolutionsJson(document, &out);
            return WriteResult({}, options, out, err);
        }
    }
    const std::string text = options.format == OutputFormat::Json ? BuildJson(document) : document.TextReport();
    return WriteResult(text, options, out, err);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv, out, err);
    if (!parsed.run)
        return parsed.exitStatus;
    return Run(parsed.options, out, err);
}

}  // namespace molvane::cli
