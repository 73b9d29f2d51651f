#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/settings.h"

namespace molvane::cli {

inline constexpr std::string_view kProgramName = "molvane-cli";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFileError = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;      // bad options or values

inline constexpr int kMaxAccuracy = 4;

enum class OutputFormat { Report, Json, Csv };  // Csv: --trend and --every-scan only

// What the command line asked for, checked for range but not yet applied.
// The settings of an explanation are those of ExplainSettings, with its
// defaults: --max-atoms also limits the search of --peak, and a noise floor
// left at 0 is found by kRankingNoiseFloor for --match and by
// kExplainNoiseFloor for --explain.
struct CliOptions : ExplainSettings {
    std::optional<int> peak;  // absent: show the element list
    int accuracy = 1;
    std::optional<std::vector<std::string>> elements;  // symbols as the user wrote them
    std::string selectionPath;                         // empty: ElementsUsed.dat when present
    std::string isotopePath;                           // empty: the built-in list
    bool listElements = false;
    bool showUnused = false;
    OutputFormat format = OutputFormat::Report;
    std::string outputPath;  // empty: standard output
    std::string matchPath;   // a measured spectrum to rank the results against; empty: none
    // Scans to explain as a whole, or trends (pressure versus time) to
    // read, each in turn; empty: none. Several give one result per file.
    std::vector<std::string> explainPaths;
    std::vector<std::string> trendPaths;
    bool everyScan = false;      // --explain every scan of a file, as a series
    std::string backgroundPath;  // a scan taken off before --explain; empty: none
    double backgroundScale = 1.0;
    bool possibleOnly = false;  // --peak lists only chemically possible compositions
    bool ions = false;        // --explain by ions alone, without the gas library
    std::string libraryPath;  // a gas library to add to the built-in one; empty: none
    int scan = 0;             // which scan of a file with several, from 1; 0: the last complete one
};

struct ParsedCommandLine {
    bool run = false;  // false: help, version or an error was handled, exit with exitStatus
    int exitStatus = kExitSuccess;
    CliOptions options;
};

// Parses the arguments. --help and --version write to out; usage errors
// write "molvane-cli: ..." to err. An option that names a file never takes
// an empty name. Never throws.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Parses a whole decimal integer: digits with an optional leading minus,
// nothing else ("", "12abc", "1e3", " 5" and values beyond int fail).
std::optional<int> ParseWholeNumber(const std::string& text);

// Starts a message on err: "molvane-cli: ".
std::ostream& Complain(std::ostream& err);

}  // namespace molvane::cli
