#pragma once

// The readers of the single layouts, for the reader's dispatch and tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measured_spectrum.h"

namespace molvane {

// One scan of a file as the reading of whole masses keeps it: what
// ReduceTrace makes of its points, over the masses that reading touches,
// and what the file says of the scan.
struct ScanReading {
    int firstMass = 0;              // the whole mass of the first entry below
    std::vector<double> intensity;  // from firstMass on, as MeasuredSpectrum::intensity
    std::vector<std::uint8_t> marks;  // kReported and kOverflowed, mass by mass
    std::vector<std::int8_t> flank;   // as MeasuredSpectrum::flank
    int pointCount = 0;
    int outOfRangeCount = 0;
    double smallestReported = 0.0;
    bool hasPoints = false;  // the scan holds any point, readable or not
    bool complete = true;    // false: the file ends before the scan does
    std::optional<ReadingTime> time{};
    double fullScale = 0.0;

    static constexpr std::uint8_t kReported = 1;
    static constexpr std::uint8_t kOverflowed = 2;

    // Sets the whole masses, counts and smallest reading of spectrum as
    // ReduceTrace of the scan's points does.
    void ReduceInto(MeasuredSpectrum& spectrum) const;
    friend bool operator==(const ScanReading&, const ScanReading&) = default;
};

// Every scan of a file, before one is chosen. Each is reduced to whole
// masses as it is read: a series of thousands of scans holds a few hundred
// bytes a scan, not the tens of kilobytes of its points.
struct ScanSet {
    ScanLayout layout = ScanLayout::Columns;
    std::string unit;  // as the file names it; empty when it names none
    std::vector<ScanReading> scans;
    std::vector<ScanCondition> conditions;  // readings beside the scans, last before them
    // Set before reading to keep the points of every scan as well, in
    // traces (one per scan, in order). What a reader judges of a scan once
    // all are read (its completeness, an Extorr or QUADERA scan's time) is
    // in both.
    bool keepTraces = false;
    std::vector<ScanTrace> traces;

    // Reduces a scan whose points are all read and adds it; its points go
    // to traces when kept.
    ScanReading& Add(ScanTrace&& trace);
};

// A file with more scans than this is refused (kTooManyScans) as soon as
// the count passes it: every scan is held until one is chosen.
inline constexpr long long kMaxScans = 100000;
inline constexpr std::string_view kTooManyScans = "The file holds more than 100000 scans, too many to read.";

// What a file holds, as its first bytes tell: scans, a trend (pressure
// against time), both (a QUADERA export with a MID table before its scan
// blocks), or nothing Molvane reads.
enum class FileKind { NotMine, Scan, Trend, Both };

struct FileClass {
    ScanLayout layout = ScanLayout::Columns;  // the layout to read it with
    FileKind kind = FileKind::NotMine;
};

// The layout and kind bytes are in, from their first lines (or, for the
// binary layout, their first bytes); never from a file name. A mark must be
// among the first few lines; evidence that backs it up among the first 60.
// Recognised by:
//   QuadstarSac   LooksLikeQuadstarSac
//   PvMassSpec    a line "EXPORTED SCAN DATA"
//   QuaderaAscii  a line starting "Sourcefile" and a tab, backed by a line
//                 starting "Task Name" or "Mass [amu]" (scans) or one
//                 holding "Time Relative" (a MID table: a trend)
//   ExtorrCsv     a line starting with a "<ConfigurationData" tag; a trend
//                 when every block's operating parameters say Mode="Trend"
//   SrsAscii      a line starting "Residual Gas Analyzer Software", or a line
//                 ending in "Scan Setup:" backed by a "Units, ..." line; a
//                 trend with a "Pressure vs Time" setup or a "Channel" table
//   Columns       anything else: a scan when its first data line holds a
//                 mass and an intensity, else not Molvane's
FileClass ClassifyBytes(std::string_view head);
// How many first bytes of a file ClassifyFile looks at.
inline constexpr std::size_t kClassifyBytes = 64 * 1024;
// ClassifyBytes of a file's first bytes; a file that cannot be read is not Molvane's.
FileClass ClassifyFile(const std::string& path);
// The layout of ClassifyBytes.
ScanLayout DetectScanLayout(std::string_view bytes);

// Reads every scan of bytes in the layout ClassifyBytes finds. A trend
// (pressure-versus-time) file, broken lines and files without any scan are
// failures; a scan without any value is not. On failure set is unspecified;
// set.keepTraces stays as it was.
//
// What each text layout gives:
//   Columns       one scan; a unit in brackets in the header of the
//                 intensity column ("Ion Current [A]") is kept. A header
//                 split by blanks cannot be told into columns: the last
//                 brackets of the line are taken
//   SrsAscii      one scan, the unit of its "Units, ..." line; incomplete
//                 when it has fewer rows than "Data Points in Scan" says.
//                 A "Pressure vs Time" setup or a "Channel" table: a trend
//   QuaderaAscii  one scan per block that starts at a "Task Name" line, its
//                 rows after a "Mass [amu]<TAB><quantity> [<unit>]" line. A
//                 block is incomplete when it has fewer rows than the
//                 longest one, or its last row is more than an amu short of
//                 "First Mass" + "Scan Width". "Time Relative" columns
//                 before any block: a trend
//   ExtorrCsv     one scan per sweep (a sweep starts where the mass goes
//                 down); rows are "time, mass, value,". The unit is the text
//                 of the first XML element whose name holds "unit" (any
//                 case: <Units>Torr</Units>, <PressureUnit>), else the value
//                 of the first such attribute (units="mbar"). A sweep is
//                 incomplete when it starts above or ends below the others.
//                 Rows at mass 999 are total-pressure trend readings,
//                 skipped; a file of only those is a trend
//   PvMassSpec    one scan per row after the "Time Relative ..." header,
//                 one column per mass; a row with an empty or missing cell
//                 is incomplete, no unit
// In every layout the cells "nan", "-nan", "nan(ind)", "-nan(ind)" and "---"
// mark a value that was not measured and are skipped, but count as rows or
// cells read when a scan's completeness is judged; a QUADERA, Extorr or PV
// scan without any value is never complete. Known units read as "A",
// "Torr", "mbar", "Pa" or "cps" however the file spells them ("Amps",
// "TORR", "c/s"); a unit of mass ("amu", "u", "Da", "m/z", "Th") is no
// intensity's and reads as none; others as written, at most 16 characters.
SpectrumReadResult ReadScanSet(std::string_view bytes, ScanSet& set);

// Reads every scan of a file as ReadScanSet does, with the checks and
// messages of ReadMeasuredSpectrumFile for the file itself; a file without
// any scan fails with "No mass and intensity pairs were found.". With work,
// as ParseMeasuredSpectrum.
SpectrumReadResult ReadScanSetFile(const std::string& path, ScanSet& set, WorkControl* work = nullptr);

// Scan index (from 0) of set as a spectrum, as ReadMeasuredSpectrumFile
// gives it when that scan is named: its whole masses, the set's layout and
// unit, the scan's number, count, time and full scale, and the set's
// conditions.
void SpectrumOfScan(const ScanSet& set, std::size_t index, MeasuredSpectrum& spectrum);

// Whether bytes start like a QuadStar .sac file.
bool LooksLikeQuadstarSac(std::string_view bytes);
// Reads every cycle of a QuadStar .sac file into set, one ScanTrace per
// cycle (the first data trace); more than kMaxScans cycles are refused before
// any is read. On failure set is unspecified and the
// result says why.
SpectrumReadResult ReadQuadstarSac(std::string_view bytes, ScanSet& set);

}  // namespace molvane
