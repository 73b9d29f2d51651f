#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/composition_search.h"

namespace molvane {

class WorkControl;  // analysis/work_control.h

// When a scan was taken, as its file says.
struct ReadingTime {
    double seconds = 0.0;
    // true: seconds since 1970-01-01 00:00:00 on the file's own clock (the
    // zone of the instrument's computer, which files never name); false:
    // seconds from the start of the measurement.
    bool clock = false;
    friend bool operator==(const ReadingTime&, const ReadingTime&) = default;
};

// A reading the file gives beside its scans, such as the temperature and
// pressure of a QUADERA export's MID table.
struct ScanCondition {
    std::string label;  // as the file names it: "T", "P"
    std::string unit;   // "" when it names none
    double value = 0.0;
    friend bool operator==(const ScanCondition&, const ScanCondition&) = default;
};

// A measured spectrum as an RGA program exports it: intensity (or partial
// pressure) by nominal mass. Only masses 0 to 499 are kept, the masses an
// isotope pattern can reach.
struct MeasuredSpectrum {
    // The intensity at each nominal mass, from the points of the trace (see
    // ReduceTrace): the apex of a peak near the mass, or the trace's value
    // at it. Negative values read as 0. 0 where nothing was reported.
    std::array<double, kPatternBins> intensity{};
    std::array<bool, kPatternBins> reported{};  // the trace gives this mass a value
    int pointCount = 0;       // points of the scan read, cells marked empty left out
    int outOfRangeCount = 0;  // points at masses below 0 or from 499.5 up, left out
    // The smallest positive intensity among the reported masses; 0 when no
    // intensity is positive. The default noise floor.
    double smallestReported = 0.0;

    // Where it came from: the layout recognised (ScanLayoutName), the unit
    // the file names ("" when it names none), and which scan of the file
    // this is, from 1.
    std::string format;
    std::string unit;
    int scanCount = 1;
    int scanIndex = 1;
    // When the scan was taken, where the file says; and the top of the
    // detector's range in the unit, where the file states one (0 where not).
    std::optional<ReadingTime> time{};
    double fullScale = 0.0;
    std::vector<ScanCondition> conditions;  // the file's readings beside its scans, last before the scans

    // Where a background was taken off (SubtractBackground): what was taken
    // at each mass, scaled, and the noise floor of the scan and background
    // together. The noise of a mass is that of the readings before the
    // subtraction. Empty: none was.
    std::vector<double> backgroundTaken;
    double backgroundFloor = 0.0;

    // A mass whose reading came from a point past the detector's range: the
    // peak is at least that high.
    std::array<bool, kPatternBins> overflowed{};
    // A mass with no peak of its own whose reading lies on the side of a
    // neighbour's peak: -1 the peak below, +1 the one above, 0 neither. Its
    // reading is at most an upper bound of anything there.
    std::array<std::int8_t, kPatternBins> flank{};

    // The name of the file the spectrum came from as messages and notes give
    // it: the name alone, or with "(scan 2 of 5)" when the file holds several.
    std::string NameWithScan(const std::string& fileName) const;

    // Records the intensity at a whole mass as the readers keep it: negative
    // values read as 0, the mass counts as reported and the smallest
    // positive intensity follows. False (and nothing changes) for a mass
    // outside 0 to 499.
    bool AddPoint(int mass, double value);

    // What a background took off at mass, 0 where none was.
    double Taken(int mass) const
    {
        return mass >= 0 && static_cast<std::size_t>(mass) < backgroundTaken.size()
                   ? backgroundTaken[static_cast<std::size_t>(mass)]
                   : 0.0;
    }

    double At(int mass) const
    {
        return mass >= 0 && mass < kPatternBins ? intensity[static_cast<std::size_t>(mass)] : 0.0;
    }
    bool Reported(int mass) const { return mass >= 0 && mass < kPatternBins && reported[static_cast<std::size_t>(mass)]; }
    bool Overflowed(int mass) const
    {
        return mass >= 0 && mass < kPatternBins && overflowed[static_cast<std::size_t>(mass)];
    }
    // The whole mass whose peak a flank mass lies on, or -1.
    int FlankOf(int mass) const
    {
        if (mass < 0 || mass >= kPatternBins || flank[static_cast<std::size_t>(mass)] == 0)
            return -1;
        return mass + flank[static_cast<std::size_t>(mass)];
    }
};

// The layouts the reader recognises from a file's first lines.
enum class ScanLayout {
    Columns,       // mass and intensity columns after any header lines
    SrsAscii,      // an SRS RGA program's ASCII export of an analog or histogram scan
    QuaderaAscii,  // a Pfeiffer QUADERA ASCII export of a scan
    ExtorrCsv,     // an Extorr MassSpecData CSV
    PvMassSpec,    // a Pfeiffer PV MassSpec "EXPORTED SCAN DATA" file
    QuadstarSac,   // a Pfeiffer QuadStar .sac binary
};
// A short stable name: "columns", "srs-ascii", "quadera-asc", "extorr-csv",
// "pv-massspec-dat", "quadstar-sac".
const char* ScanLayoutName(ScanLayout layout);

// One scan as the file holds it: points in the file's order, masses in amu.
struct ScanTrace {
    std::vector<double> masses;
    std::vector<double> values;
    bool complete = true;  // false: the file ends before the scan does
    // The points (indexes into masses and values, ascending) past the
    // detector's range; their values are held at the range.
    std::vector<std::size_t> overflowed{};
    std::optional<ReadingTime> time{};  // when the scan was taken, where the file says
    // Points read at a mass already read, merged into its largest while
    // reading so that a file of few masses repeated holds little; they
    // count as points read.
    std::size_t merged = 0;
    double fullScale = 0.0;           // the detector's range in the unit; 0 where the file states none
};

// How far from a whole mass, in amu, the apex of its peak may lie.
inline constexpr double kApexReach = 0.3;

// Turns the points of a trace into one intensity per whole mass. A whole
// mass takes the height of the highest peak apex within 0.3 amu of it (an
// apex is a point no lower than any other within 0.3 amu of it); a mass with
// no apex near it takes the trace's value at the whole mass, interpolated
// between its neighbours. So the flank of a neighbour's peak never passes
// for a peak. Negative values count as 0.
//
// Points may come in any order: they are sorted stably by mass, and of
// points at one mass the largest counts. A point with no neighbour within
// 0.5 amu (a bar of a histogram scan, a line of a peak list) gives its value
// to its nearest whole mass too, so a histogram gives exactly its values.
// Distances are compared with a slack of 1e-6 amu. No value is interpolated
// across a gap of more than 1 amu, and masses outside the trace (below its
// first point or above its last) get none, not even from an apex; such
// masses stay unreported. Points at masses below 0 or from 499.5 up
// are counted in outOfRangeCount and left out; points with a mass or value
// that is not finite are ignored. Fills intensity, reported, pointCount,
// outOfRangeCount and smallestReported of spectrum.
void ReduceTrace(const ScanTrace& trace, MeasuredSpectrum& spectrum);

struct SpectrumReadOptions {
    int scan = 0;  // which scan of a file with several, from 1; 0: the last complete one
};

struct SpectrumReadResult {
    bool ok = false;
    int line = 0;         // the line that could not be read, from 1; 0 when no single line is to blame
    std::string message;  // what went wrong, for the user, in one or two sentences
};

// Reads mass and intensity pairs, one per line. Fields are separated by a
// comma, a semicolon, tabs or blanks; with semicolons or tabs a comma in a
// number is its decimal point. Lines before the first pair that do not start
// with a number are header lines; blank lines and lines starting with '#'
// are skipped. The points become whole masses as ReduceTrace says. On
// failure the spectrum is left as it was and the result names the line.
//
// The layouts of ScanLayout are recognised from their first lines (or
// bytes) and read as such (see ReadScanSet in scan_layouts.h). A file with
// several scans gives the scan that options.scan names, by default the last
// complete one. When no scan is complete the read fails ("None of the file's
// 3 scans is complete. Name one by its number to read it anyway."): a scan
// cut short is read only when named. A scan number beyond the file's gives
// "There is no scan 5: the file holds 3 scans."; a named scan without any
// value "Scan 2 of 3 holds no values."; a scan whose points all lie between
// two whole masses "No whole mass lies within the scan: its points fall
// between two." A file of more than 100000 scans is refused ("The file
// holds more than 100000 scans, too many to read."). A trend file is refused
// with "The file is a pressure-versus-time (trend) record, not a scan."
// Cells "nan", "-nan" and "---" are values not measured and are skipped.
//
// With work, the read says how far it has come (bytes of text done of its
// size) and stops soon after work is asked to stop, every few thousand
// lines or at each QuadStar cycle; a stopped read fails with
// kReadStopped and leaves the spectrum as it was.
SpectrumReadResult ParseMeasuredSpectrum(std::string_view text, MeasuredSpectrum& spectrum,
                                         const SpectrumReadOptions& options = {}, WorkControl* work = nullptr);

// Reads a file with ParseMeasuredSpectrum; a file that cannot be opened or
// read gives the system's reason.
SpectrumReadResult ReadMeasuredSpectrumFile(const std::string& path, MeasuredSpectrum& spectrum,
                                            const SpectrumReadOptions& options = {}, WorkControl* work = nullptr);

inline constexpr std::string_view kReadStopped = "The reading was stopped.";
// Why a trend file is refused as a scan; a program that opens both kinds opens it as a trend instead.
inline constexpr std::string_view kTrendRecord = "The file is a pressure-versus-time (trend) record, not a scan.";

}  // namespace molvane
