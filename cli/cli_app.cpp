#include "cli/cli_app.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "analysis/background.h"
#include "analysis/gas_library.h"
#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "analysis/settings.h"
#include "document/csv_table.h"
#include "document/explain_report.h"
#include "document/explain_setup.h"
#include "document/json_report.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/report_text.h"
#include "document/text_report.h"
#include "document/trend_report.h"
#include "element_data/file_io.h"

namespace molvane::cli {

namespace {

// Why a file cannot be opened for reading (the system's reason), or nothing
// when it can: checked before the core reads it, so the user learns the
// system's reason (the core only says "not found") and no fallback is
// announced that the command line does not take.
std::optional<std::string> Unreadable(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return std::string(std::strerror(EISDIR));
    errno = 0;
    const FileReader reader(path);
    if (!reader.IsOpen()) {
        const int error = errno;
        return std::string(error != 0 ? std::strerror(error) : "cannot open");
    }
    return std::nullopt;
}

bool CheckReadable(const std::string& path, std::ostream& err)
{
    if (const std::optional<std::string> why = Unreadable(path)) {
        Complain(err) << "cannot read " << path << ": " << *why << '\n';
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

// Loads the isotope list and applies the selection the options ask for;
// none given when they ask for none and there is no ElementsUsed.dat.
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

// What one file of a run gives: its text, or why there is none.
struct FileOutcome {
    bool ok = false;
    std::string text;
    std::string error;  // what went wrong, without the file's name, when !ok
};

// Runs job(i) for each of count files on up to threads threads, and hands
// each outcome to emit in the order of the files, as soon as it and those
// before it are done. A thread runs at most a few files ahead of the
// output, so that the outcomes waiting stay few.
void RunInOrder(std::size_t count, unsigned threads, const std::function<FileOutcome(std::size_t)>& job,
                const std::function<void(std::size_t, FileOutcome&&)>& emit)
{
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::min<std::size_t>(count, 64))));
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i)
            emit(i, job(i));
        return;
    }
    const std::size_t ahead = 4 * static_cast<std::size_t>(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<FileOutcome>> done(count);
    std::size_t next = 0;     // the next file a thread takes
    std::size_t emitted = 0;  // files handed on
    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return next >= count || next < emitted + ahead; });
                if (next >= count)
                    return;
                i = next++;
            }
            FileOutcome outcome = job(i);
            {
                const std::lock_guard lock(mutex);
                done[i] = std::move(outcome);
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 0; t < threads; ++t)
        helpers.emplace_back(work);
    while (emitted < count) {
        FileOutcome outcome;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[emitted].has_value(); });
            outcome = std::move(*done[emitted]);
            done[emitted].reset();
        }
        emit(emitted, std::move(outcome));
        {
            const std::lock_guard lock(mutex);
            ++emitted;
        }
        changed.notify_all();
    }
}

unsigned Processors()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// What every file of an --explain run shares.
struct ExplainRun {
    const CliOptions& options;
    const ElementTable& table;
    ExplainSource base;  // the gases and the selection every file is explained with
    const MeasuredSpectrum* background = nullptr;
    bool batch = false;  // several files: a JSON line each
    unsigned seriesThreads = 0;
};

FileOutcome Failed(const std::string& message)
{
    return {false, {}, message};
}

FileOutcome ExplainFile(const ExplainRun& run, const std::string& path)
{
    const CliOptions& options = run.options;
    const JsonLayout layout = run.batch ? JsonLayout::Compact : JsonLayout::Indented;
    ExplainSource source = run.base;
    source.fileName = path;
    if (run.background != nullptr) {
        source.backgroundFile = options.backgroundPath;
        source.backgroundScale = options.backgroundScale;
    }
    const Background background{run.background, options.backgroundScale};

    if (options.everyScan) {
        ScanSet set;
        if (const SpectrumReadResult read = ReadScanSetFile(path, set); !read.ok)
            return Failed(read.message);
        const SeriesExplanation series =
            ExplainSeries(run.table, set, source.options, background, nullptr, static_cast<int>(run.seriesThreads));
        source.backgroundMassesLeftOut = series.backgroundMassesLeftOut;
        const SeriesSource seriesSource{source, &set};
        switch (options.format) {
        case OutputFormat::Json:
            return {true, BuildSeriesJson(run.table, seriesSource, series, layout), {}};
        case OutputFormat::Csv:
            return {true, BuildSeriesCsv(series), {}};
        case OutputFormat::Report:
            break;
        }
        return {true, BuildSeriesReport(run.table, seriesSource, series), {}};
    }

    MeasuredSpectrum spectrum;
    if (const SpectrumReadResult read = ReadMeasuredSpectrumFile(path, spectrum, {options.scan}); !read.ok)
        return Failed(read.message);
    if (run.background != nullptr) {
        MeasuredSpectrum difference;
        source.backgroundMassesLeftOut =
            SubtractBackground(spectrum, *run.background, options.backgroundScale, difference).massesLeftOut;
        spectrum = std::move(difference);
    }
    source.spectrum = &spectrum;
    const ScanExplanation explanation = ExplainScan(run.table, spectrum, source.options);
    return {true,
            options.format == OutputFormat::Json ? BuildExplainJson(run.table, source, explanation, layout)
                                                 : BuildExplainReport(run.table, source, explanation),
            {}};
}

// Writes the outcomes of several files: JSON lines (a failure as
// {"file", "error"}), reports each after a line naming its file, or one CSV
// with a file column. A failure is told on err too. kExitFileError when any
// file failed or the output could not be written.
int WriteBatch(const std::vector<std::string>& paths, const std::function<FileOutcome(std::size_t)>& job,
               unsigned threads, const CliOptions& options, std::ostream& out, std::ostream& err)
{
    bool anyFailed = false;
    // Straight to standard output as each file is done; to a file only once all are.
    std::ostringstream kept;
    std::ostream& to = options.outputPath.empty() ? out : kept;
    std::vector<std::pair<std::string, std::string>> tables;
    RunInOrder(paths.size(), threads, job, [&](std::size_t i, FileOutcome&& outcome) {
        if (!outcome.ok) {
            anyFailed = true;
            Complain(err) << paths[i] << ": " << outcome.error << '\n';
        }
        switch (options.format) {
        case OutputFormat::Json:
            if (outcome.ok) {
                to << outcome.text;
            } else {
                JsonWriter line(nullptr, JsonLayout::Compact);
                line.BeginObject();
                line.Key("file");
                line.Text(paths[i]);
                line.Key("error");
                line.Text(outcome.error);
                line.EndObject();
                to << line.Finish();
            }
            break;
        case OutputFormat::Report:
            to << "File: " << paths[i] << kLineEnd;
            if (outcome.ok)
                to << outcome.text;
            else
                to << "Not read: " << outcome.error << kLineEnd;
            to << kLineEnd;
            break;
        case OutputFormat::Csv:
            if (outcome.ok)
                tables.emplace_back(paths[i], std::move(outcome.text));
            break;
        }
        to.flush();
    });
    if (options.format == OutputFormat::Csv)
        to << JoinCsvTables(tables);
    const int written = WriteResult(options.outputPath.empty() ? std::string() : kept.str(), options, out, err);
    return anyFailed ? kExitFileError : written;
}

int RunExplain(const CliOptions& options, ElementTable& table, std::ostream& out, std::ostream& err)
{
    // The built-in library, unless a user's file adds to it.
    const GasLibrary* library = &BuiltInGasLibrary();
    GasLibrary merged;
    if (!options.libraryPath.empty()) {
        const LibraryReadResult read = LoadGasLibrary(options.libraryPath, table, merged);
        if (!read.ok) {
            Complain(err) << options.libraryPath << ": " << read.message << '\n';
            return kExitFileError;
        }
        library = &merged;
    }
    ExplainSource base;
    static_cast<ExplainSettings&>(base.options) = options;
    SetUpExplanation(table, base, library, options.ions);
    MeasuredSpectrum background;
    if (!options.backgroundPath.empty()) {
        if (const SpectrumReadResult read = ReadMeasuredSpectrumFile(options.backgroundPath, background); !read.ok) {
            Complain(err) << options.backgroundPath << ": " << read.message << '\n';
            return kExitFileError;
        }
    }
    const std::vector<std::string>& paths = options.explainPaths;
    ExplainRun run{options, table, base, options.backgroundPath.empty() ? nullptr : &background, paths.size() > 1,
                   0};
    if (!run.batch) {
        // One file: its series on every core.
        const FileOutcome outcome = ExplainFile(run, paths.front());
        if (!outcome.ok) {
            Complain(err) << paths.front() << ": " << outcome.error << '\n';
            return kExitFileError;
        }
        return WriteResult(outcome.text, options, out, err);
    }
    // Several: a file per core, each file's work on its own thread.
    run.seriesThreads = 1;
    return WriteBatch(
        paths, [&](std::size_t i) { return ExplainFile(run, paths[i]); }, Processors(), options, out, err);
}

FileOutcome TrendFile(const CliOptions& options, const std::string& path, bool batch)
{
    if (const std::optional<std::string> why = Unreadable(path))
        return Failed("The file could not be opened: " + *why + ".");
    TrendSet trend;
    // Several files share the cores a file apiece.
    const SpectrumReadResult read = ReadTrendFile(path, trend, batch ? TrendSplit{0, 1} : TrendSplit{});
    if (!read.ok)
        return Failed(read.message);
    std::ostringstream text;
    switch (options.format) {
    case OutputFormat::Report:
        return {true, BuildTrendReport(trend, path), {}};
    case OutputFormat::Json:
        WriteTrendJson(trend, path, text, batch ? JsonLayout::Compact : JsonLayout::Indented);
        break;
    case OutputFormat::Csv:
        WriteTrendCsv(trend, text);
        break;
    }
    return {true, text.str(), {}};
}

int RunTrend(const CliOptions& options, std::ostream& out, std::ostream& err)
{
    const std::vector<std::string>& paths = options.trendPaths;
    if (paths.size() > 1)
        return WriteBatch(
            paths, [&](std::size_t i) { return TrendFile(options, paths[i], true); }, Processors(), options, out, err);

    const std::string& path = paths.front();
    if (!CheckReadable(path, err))
        return kExitFileError;
    TrendSet trend;
    const SpectrumReadResult read = ReadTrendFile(path, trend);
    if (!read.ok) {
        Complain(err) << path << ": " << read.message << '\n';
        return kExitFileError;
    }
    if (options.format == OutputFormat::Report)
        return WriteResult(BuildTrendReport(trend, path), options, out, err);
    // A month's values run to hundreds of megabytes: straight to standard output as they are written.
    const auto write = [&](std::ostream& to) {
        if (options.format == OutputFormat::Json)
            WriteTrendJson(trend, path, to);
        else
            WriteTrendCsv(trend, to);
    };
    if (options.outputPath.empty()) {
        write(out);
        return WriteResult({}, options, out, err);
    }
    std::ostringstream text;
    write(text);
    return WriteResult(text.str(), options, out, err);
}

}  // namespace

void StreamMessageSink::ShowMessage(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        Complain(err_) << line << '\n';
}

int Run(const CliOptions& options, std::ostream& out, std::ostream& err)
{
    // A trend needs no element table.
    if (!options.trendPaths.empty())
        return RunTrend(options, out, err);
    StreamMessageSink messages(err);
    // The table is some 40 kB: keep it off the stack. Its constructor loads
    // the built-in list with every element selected and shows no message.
    const auto table = std::make_unique<ElementTable>(messages);
    if (const int status = PrepareTable(*table, options, err); status != kExitSuccess)
        return status;

    if (!options.explainPaths.empty())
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
    document.possibleOnly = options.possibleOnly;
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
        if (options.format == OutputFormat::Report)
            WriteTextReport(document, out);
        else
            WritePeakJson(document, out);
        return WriteResult({}, options, out, err);
    }
    const std::string text = options.format == OutputFormat::Json ? BuildPeakJson(document) : document.TextReport();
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
