#pragma once

#include <iosfwd>
#include <string>

#include "analysis/scan_explain.h"
#include "analysis/scan_series.h"
#include "document/explain_report.h"
#include "document/json_writer.h"
#include "element_data/element_table.h"

namespace molvane {

class PeakAnalysis;

// The JSON of what the document's view shows, one object and a line end,
// laid out as JsonWriter writes it.
//
// Solutions: "peak", "maxAtoms", "accuracy", "elements" (the selected
// symbols), "isotopeList" (its file, or "built-in"); when ranked, "match"
// with the spectrum, its noise floor, how many were scored of how many exist
// and whether that was all; "results", each with its formula, atoms by
// symbol, nominal mass, atom count, the bins the report shows with their
// unrounded percentages, the share "beyond" the last bin, and when ranked its
// score (null if unscored), misfit and "indistinguishable"; and "cut".
//
// Element list (displayMode kElementList): "isotopeList" and "elements",
// the elements the report lists, each with its atomic number, symbol, name,
// whether it is selected, and its isotopes' masses and abundances.
std::string BuildPeakJson(const PeakAnalysis& document);

// The same written to out as it is made, in pieces of some 16 kB.
void WritePeakJson(const PeakAnalysis& document, std::ostream& out);

// The explanation of a whole scan as JSON, one object and a line end: the
// scan it was made from, the elements, the settings and the noise floor,
// the species strongest first, every explained mass with what explains it (a
// mass the file gives no value for has a null "measured" and "residual"),
// the unexplained masses, and the peaks where the search was trimmed or
// capped. The scan's "time" is the file's clock as
// "YYYY-MM-DDTHH:MM:SS.sss", seconds from the start, or null; "background"
// names a background taken off ({"file", "scale", "massesLeftOut"}) or is
// null, and "belowBackground" lists the masses that read clearly below it.
std::string BuildExplainJson(const ElementTable& table, const ExplainSource& source,
                             const ScanExplanation& explanation, JsonLayout layout = JsonLayout::Indented);

// Every scan of a file explained by one fixed set of gases: the file, the
// elements, the background, the library, "pressureUnit" (or null), the set
// ("gases": name, formula, sensitivity, source), "cancelled", and "series":
// one entry per scan with "scanIndex", "time" (as above), "complete",
// "noiseFloor", "gases" (name, formula, pressure and pressureSigma where the
// unit is a pressure, pressureShare, share, lowerBound; null figures where
// the scan read none of the gas's masses), "saturated", "unexplained", and
// with a background "belowBackground".
std::string BuildSeriesJson(const ElementTable& table, const SeriesSource& source, const SeriesExplanation& series,
                            JsonLayout layout = JsonLayout::Indented);

}  // namespace molvane
