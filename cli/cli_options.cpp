/*
 * Turns the program's arguments into a CliOptions value, and decides the exit status when the
 * program must stop before running. ParseCommandLine registers every option with CLI11. Number
 * options are bound to text that is parsed afterwards: ReadNumber for whole numbers, from_chars
 * for the two decimal values. Help, version and CLI11's own parse errors end the function at once.
 * After a successful parse, the exit status is set to the usage error before the checks on values
 * and option combinations. Run is set only when every check has passed, and Complain prefixes each
 * message on err.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>

#include <CLI/CLI.hpp>

#include "analysis/composition_search.h"
#include "analysis/measured_spectrum.h"
#include "analysis/noise_floor.h"
#include "document/explain_report.h"
#include "document/match_text.h"
#include "element_data/element_table.h"

#ifndef MOLVANE_VERSION
// Used only in the --version text, so a build that does not define the macro still compiles and
// reports "unknown".
#define MOLVANE_VERSION "unknown"
#endif

namespace molvane::cli {

namespace {

// Puts two blanks before the first line and after every newline, so "a\nb" becomes "  a\n  b". A
// trailing newline leaves two blanks at the end.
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

// The help text's limits and file notes come from the same constants the checks below and the
// analysis use, so the footer stays in step with them.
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
         << "  refused there; --trend reads them.\n"
         << "\n"
         << "Trends (--trend FILE):\n"
         << "  Partial pressures against time: SRS pressure-versus-time exports, QUADERA\n"
         << "  MID tables (also the one before a scan export's blocks) and Extorr trend\n"
         << "  blocks, files of up to 2 GiB. --format report lists each channel with its\n"
         << "  time span, minimum, median and maximum; json gives every value; csv a\n"
         << "  column per channel, after a time column of its own where it has its own\n"
         << "  times. --format csv is for --trend only.\n"
         << "\n"
         << "Series, backgrounds and many files:\n"
         << "  --explain FILE --every-scan explains every scan of a file by one set of gases:\n"
         << "  those its complete scans hold, each fitted in every scan (no leftover ions).\n"
         << "  --background FILE takes a scan (times --background-scale) off before the\n"
         << "  explanation. --explain and --trend take many files, read on every core and\n"
         << "  written in order: JSON Lines (a line per file, {\"file\", \"error\"} for one that\n"
         << "  fails), reports after a \"File:\" line, or one CSV with a file column.\n"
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
    // The minus is stripped so that a long negative run like "-99999999999" still counts as
    // digits, and is reported as out of range rather than as not a number.
    if (text.starts_with('-'))
        text.remove_prefix(1);
    // Empty text, or a lone "-", is no digit run. "12abc" fails at 'a'.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads a whole-number option value into target; false after telling why.
bool ReadNumber(const std::string& option, const std::string& text, int minimum, int maximum, int& target,
                std::ostream& err)
{
    // Empty means the text is either not a number or beyond int. IsDigitRun tells the two apart.
    const std::optional<int> value = ParseWholeNumber(text);
    // "1e3", "+5" and " 7" land here, since from_chars takes neither a plus sign, blanks nor an
    // exponent for integers.
    if (!value && !IsDigitRun(text)) {
        Complain(err) << option << ": \"" << text << "\" is not a whole number\n";
        return false;
    }
    // Digits beyond the int range are out of range like any other value.
    if (!value || *value < minimum || *value > maximum) {
        // The original text is echoed rather than the value, which may not have parsed: "--peak
        // must be from 1 to N, not 99999999999".
        Complain(err) << option << " must be from " << minimum << " to " << maximum << ", not " << text << '\n';
        return false;
    }
    // On failure target keeps its old value, so defaults in CliOptions survive a rejected option
    // only in the sense that parsing stops anyway.
    target = *value;
    return true;
}

// Splits on every comma and keeps empty fields: "H,,C" gives {"H", "", "C"}, and "" gives {""}.
// Symbols are not checked here.
std::vector<std::string> SplitSymbols(const std::string& text)
{
    std::vector<std::string> symbols;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no further comma the substring runs to the end of the text.
        std::string symbol = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "H, C, N" is written often enough to accept the blanks.
        const std::size_t first = symbol.find_first_not_of(" \t");
        const std::size_t last = symbol.find_last_not_of(" \t");
        // A field of blanks or tabs alone becomes an empty string rather than being dropped, so
        // the symbol count matches the comma count plus one.
        symbols.push_back(first == std::string::npos ? std::string() : symbol.substr(first, last - first + 1));
        if (comma == std::string::npos)
            break;
        // Skips past the comma; a trailing comma yields one more empty field on the next pass.
        start = comma + 1;
    }
    return symbols;
}

}  // namespace

// Returns the stream so callers can chain the rest of the message after the program-name prefix.
std::ostream& Complain(std::ostream& err)
{
    return err << kProgramName << ": ";
}

// Accepts an optional leading minus and decimal digits only, and requires that the whole text is
// consumed.
std::optional<int> ParseWholeNumber(const std::string& text)
{
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Overflow gives result_out_of_range and lands here too. For example, "2147483648" yields
    // nullopt on 32-bit int.
    if (error != std::errc() || stop != end || text.empty())
        return std::nullopt;
    return value;
}

// Returns the options plus the exit status and whether to run. Output for help and version goes to
// out; every complaint goes to err.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // The help and version paths return this unchanged, so its default run flag and exit status
    // decide what follows them.
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;

    CLI::App app(
        "Lists the compositions of the selected elements whose nominal masses add up to a mass peak, "
        "each with its isotope pattern.",
        std::string(kProgramName));
    // CLI11 answers this flag by throwing CallForVersion during parse, handled below.
    app.set_version_flag("--version", std::string(kProgramName) + " " + MOLVANE_VERSION);

    // Numbers are taken as text and parsed here, so that "12abc" or "1e3"
    // are refused rather than read in part.
    std::string peakText;
    std::string maxAtomsText;
    std::string accuracyText;
    std::string elementsText;
    // Preset so that leaving out --format selects the report.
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
    // CLI11 turns giving both --elements and --selection into a ParseError, caught below as a
    // usage error.
    elementsOption->excludes(selectionOption);
    auto* isotopesOption =
        app.add_option("--isotopes", options.isotopePath, "Isotope list to load instead of the built-in one")
            ->type_name("FILE");
    app.add_flag("--list-elements", options.listElements, "Print the element list instead of the compositions");
    app.add_flag("--show-unused", options.showUnused, "List the unselected elements too");
    app.add_option("--format", formatText, "report (the text report, CR LF line ends; default), json, or csv (--trend only)")
        ->type_name("FORMAT");
    auto* outputOption =
        app.add_option("--output", options.outputPath, "Write to this file instead of standard output")->type_name("FILE");
    auto* matchOption =
        app.add_option("--match", options.matchPath,
                       "Rank the compositions against this measured spectrum (mass and intensity pairs), best first")
            ->type_name("FILE");
    auto* explainOption =
        app.add_option("--explain", options.explainPaths,
                       "Explain whole scans: which gases and ions make which peaks, with isotopes and alternatives; "
                       "several files give one result each")
            ->type_name("FILE...")
            ->expected(1, -1);
    auto* trendOption =
        app.add_option("--trend", options.trendPaths,
                       "Read trend (pressure versus time) files and summarise or write out their channels")
            ->type_name("FILE...")
            ->expected(1, -1);
    auto* everyScanOption = app.add_flag(
        "--every-scan", options.everyScan,
        "--explain every scan of the file as a series, by one set of gases fitted in every scan");
    auto* backgroundOption =
        app.add_option("--background", options.backgroundPath,
                       "--explain what a scan holds beyond this one (the chamber before an event, or empty)")
            ->type_name("FILE");
    std::string backgroundScaleText;
    auto* backgroundScaleOption =
        app.add_option("--background-scale", backgroundScaleText, "Scale of --background, 0 or more (default 1)")
            ->type_name("X");
    std::string scanText;
    auto* scanOption =
        app.add_option("--scan", scanText, "Which scan of a file with several, from 1 (default: the last complete one)")
            ->type_name("N");
    app.add_flag("--doubly-charged", options.doublyCharged,
                 "--explain also tries doubly charged ions of at most " + std::to_string(kMaxDoublyChargedAtoms) +
                     " atoms (Ar++ at 20, CO2++ at 22)");
    app.add_flag("--possible-only", options.possibleOnly,
                 "--peak lists (or --match ranks) only chemically possible compositions: no noble gas bound to "
                 "anything, valences satisfied (H3O and NH4 stand, H4O does not)");
    auto* ionsOption = app.add_flag("--ions", options.ions,
                                    "--explain by ions alone (element combinations), without the gas library");
    auto* libraryOption =
        app.add_option("--library", options.libraryPath,
                       "--explain with this gas library file too: its entries replace built-in ones of the same "
                       "name and add the others")
            ->type_name("FILE");
    // The exclusions below are enforced by CLI11 during parse. The combination rules it cannot
    // express are checked by hand after it.
    libraryOption->excludes(ionsOption);
    explainOption->excludes(peakOption);
    explainOption->excludes(matchOption);
    explainOption->excludes("--list-elements");
    trendOption->excludes(peakOption);
    trendOption->excludes(matchOption);
    trendOption->excludes(explainOption);
    trendOption->excludes("--list-elements");
    std::string noiseFloorText;
    auto* noiseFloorOption =
        app.add_option("--noise-floor", noiseFloorText,
                       std::string("Intensity below which --match ignores differences (default: ") +
                           NoiseFloorRuleText(kRankingNoiseFloor) + "); for --explain, the noise of the scan (default: " +
                           NoiseFloorRuleText(kExplainNoiseFloor) + ")")
            ->type_name("X");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Built only when the help is asked for.
        app.footer(HelpFooter());
        // Help is a successful outcome, so no usage status is set for it.
        out << app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return parsed;
    } catch (const CLI::ParseError& error) {
        // Covers unknown options, missing values and the excludes rules above.
        Complain(err) << error.what() << "\nRun with --help for more information.\n";
        parsed.exitStatus = kExitUsage;
        return parsed;
    }

    // Every early return from here on reports bad usage. Only the end of the function resets this
    // to success.
    parsed.exitStatus = kExitUsage;
    // count() is positive whenever the option was given, even as an empty string. ReadNumber then
    // rejects that as not a whole number.
    if (peakOption->count() > 0) {
        int peak = 0;
        // Read into a local first because options.peak is tested later for presence (see
        // --possible-only), and is set only once the value is valid.
        if (!ReadNumber("--peak", peakText, 1, kMaxCentralPeak, peak, err))
            return parsed;
        options.peak = peak;
    }
    // No practical upper bound. The help notes that counts beyond what the peak allows change
    // nothing.
    if (maxAtomsOption->count() > 0 && !ReadNumber("--max-atoms", maxAtomsText, 0, INT_MAX, options.maxAtoms, err))
        return parsed;
    if (accuracyOption->count() > 0 && !ReadNumber("--accuracy", accuracyText, 0, kMaxAccuracy, options.accuracy, err))
        return parsed;
    if (elementsOption->count() > 0)
        options.elements = SplitSymbols(elementsText);
    // Scans count from 1; whether the number exists in the file is not known here.
    if (scanOption->count() > 0 && !ReadNumber("--scan", scanText, 1, INT_MAX, options.scan, err))
        return parsed;
    // An empty name is no way to leave a file option out: it would be taken
    // silently for the option's absence.
    const struct {
        // Refers to the option so that its name, as CLI11 reports it, appears in the message.
        const CLI::Option* option;
        // A reference into options, which outlives this table.
        const std::string& path;
        const char* file;
    } fileOptions[] = {
        {selectionOption, options.selectionPath, "a selection file"},
        {isotopesOption, options.isotopePath, "an isotope list"},
        {outputOption, options.outputPath, "a file to write"},
        {matchOption, options.matchPath, "a scan file"},
        {libraryOption, options.libraryPath, "a gas library"},
        {backgroundOption, options.backgroundPath, "a scan file"},
    };
    // Catches "--output ''" and the like, which would otherwise look as if the option had not been
    // given.
    for (const auto& fileOption : fileOptions) {
        if (fileOption.option->count() > 0 && fileOption.path.empty()) {
            Complain(err) << fileOption.option->get_name() << " needs the name of " << fileOption.file << '\n';
            return parsed;
        }
    }
    const struct {
        const CLI::Option* option;
        const std::vector<std::string>& paths;
        const char* file;
    } fileListOptions[] = {
        {explainOption, options.explainPaths, "a scan file"},
        {trendOption, options.trendPaths, "a trend file"},
    };
    // A list is refused if any entry is empty, so "--explain a.txt ''" fails as a whole.
    for (const auto& fileOption : fileListOptions) {
        if (fileOption.option->count() > 0 &&
            (fileOption.paths.empty() ||
             std::any_of(fileOption.paths.begin(), fileOption.paths.end(), [](const std::string& p) { return p.empty(); }))) {
            Complain(err) << fileOption.option->get_name() << " needs the name of " << fileOption.file << '\n';
            return parsed;
        }
    }
    // After the check above, a non-empty list means --explain was given with real names.
    const bool explaining = !options.explainPaths.empty();
    // --trend does not count here; it reads whole trend files and has no scans to pick.
    if (scanOption->count() > 0 && options.matchPath.empty() && !explaining) {
        Complain(err) << "--scan picks a scan of the file of --match or --explain; neither was given\n";
        return parsed;
    }
    if (options.everyScan && !explaining) {
        Complain(err) << "--every-scan applies to --explain only\n";
        return parsed;
    }
    // --every-scan and --scan contradict each other: one takes all scans, the other picks one.
    if (options.everyScan && scanOption->count() > 0) {
        Complain(err) << "--every-scan explains every scan; it takes no --scan\n";
        return parsed;
    }
    if (options.everyScan && options.ions) {
        Complain(err) << "--every-scan explains by the gas library; it takes no --ions\n";
        return parsed;
    }
    // Tested through the option count, which for a flag matches options.everyScan.
    if (everyScanOption->count() > 0 && options.doublyCharged) {
        Complain(err) << "--every-scan fits gases alone; --doubly-charged applies to the ions of one scan\n";
        return parsed;
    }
    if (!options.backgroundPath.empty() && !explaining) {
        Complain(err) << "--background applies to --explain only\n";
        return parsed;
    }
    // A scale without a background has nothing to scale, so it is refused rather than ignored.
    if (backgroundScaleOption->count() > 0) {
        if (options.backgroundPath.empty()) {
            Complain(err) << "--background-scale scales --background; it was not given\n";
            return parsed;
        }
        double scale = 0.0;
        const char* const end = backgroundScaleText.data() + backgroundScaleText.size();
        // Unlike the whole-number options, an exponent is allowed here: "1e-3" gives 0.001. "inf"
        // and "nan" parse but fail the isfinite test.
        const auto [stop, error] = std::from_chars(backgroundScaleText.data(), end, scale);
        if (backgroundScaleText.empty() || error != std::errc() || stop != end || !std::isfinite(scale) || scale < 0.0) {
            Complain(err) << "--background-scale must be a number of 0 or more, not \"" << backgroundScaleText << "\"\n";
            return parsed;
        }
        options.backgroundScale = scale;
    }
    // Needs a valid --peak, which the peak block above set only when given and in range.
    if (options.possibleOnly && !options.peak) {
        Complain(err) << "--possible-only applies to the list of --peak\n";
        return parsed;
    }
    if ((options.ions || !options.libraryPath.empty()) && !explaining) {
        // When both are given, --ions is named, though CLI11 has already refused that pair.
        Complain(err) << (options.ions ? "--ions" : "--library") << " applies to --explain only\n";
        return parsed;
    }
    if (options.doublyCharged && !explaining) {
        Complain(err) << "--doubly-charged applies to --explain only\n";
        return parsed;
    }
    // The same number rules as --background-scale; which mode uses the floor is decided elsewhere.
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
    // The format is checked last, so that --trend and --every-scan are already known when csv is
    // judged.
    if (formatText == "report") {
        options.format = OutputFormat::Report;
    } else if (formatText == "json") {
        options.format = OutputFormat::Json;
    } else if (formatText == "csv" && (!options.trendPaths.empty() || options.everyScan)) {
        options.format = OutputFormat::Csv;
    } else if (formatText == "csv") {
        Complain(err) << "--format csv applies to --trend and --explain --every-scan only\n";
        return parsed;
    } else {
        // The text is compared exactly, so "JSON" or "Report" are refused.
        Complain(err) << "--format must be report, json or csv, not \"" << formatText << "\"\n";
        return parsed;
    }

    parsed.exitStatus = kExitSuccess;
    // The only place run becomes true; every other return leaves the program to stop with the
    // status in parsed.
    parsed.run = true;
    return parsed;
}

}  // namespace molvane::cli
