#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/composition_search.h"

namespace molvane {

// A measured spectrum as an RGA program exports it: intensity (or partial
// pressure) by nominal mass. Only masses 0 to 499 are kept, the masses an
// isotope pattern can reach.
struct MeasuredSpectrum {
    // The intensity at each nominal mass, from the points of the trace (see
    // ReduceTrace): the apex of a peak near the mass, or the trace's value
    // at it. Negative values read as 0. 0 where nothing was reported.
    std::array<double, kPatternBins> intensity{};
    std::array<bool, kPatternBins> reported{};  // some point rounded to this mass
    int pointCount = 0;       // data lines read
    int outOfRangeCount = 0;  // points at masses from 500 up, left out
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

    double At(int mass) const
    {
        return mass >= 0 && mass < kPatternBins ? intensity[static_cast<std::size_t>(mass)] : 0.0;
    }
    bool Reported(int mass) const { return mass >= 0 && mass < kPatternBins && reported[static_cast<std::size_t>(mass)]; }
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
};

// Turns the points of a trace into one intensity per whole mass. A whole
// mass takes the height of the highest peak apex within 0.3 amu of it (an
// apex is a point no lower than any other within 0.3 amu of it); a mass with
// no apex near it takes the trace's value at the whole mass, interpolated
// between its neighbours. So the flank of a neighbour's peak never passes
// for a peak. Negative values count as 0. Fills intensity, reported,
// pointCount, outOfRangeCount and smallestReported of spectrum.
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
// are skipped. Masses are rounded to the nearest whole mass. On failure the
// spectrum is left as it was and the result names the line.
//
// The layouts of ScanLayout are recognised from their first lines (or
// bytes) and read as such. A file with several scans gives the scan that
// options.scan names; a trend (pressure-versus-time) file is refused with a
// message that says it is one.
SpectrumReadResult ParseMeasuredSpectrum(std::string_view text, MeasuredSpectrum& spectrum,
                                         const SpectrumReadOptions& options = {});

// Reads a file with ParseMeasuredSpectrum; a file that cannot be opened or
// read gives the system's reason.
SpectrumReadResult ReadMeasuredSpectrumFile(const std::string& path, MeasuredSpectrum& spectrum,
                                            const SpectrumReadOptions& options = {});

}  // namespace molvane
