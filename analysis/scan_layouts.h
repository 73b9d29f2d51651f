#pragma once

// The readers of the single layouts, for the reader's dispatch and tests.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/measured_spectrum.h"

namespace molvane {

// Every scan of a file as its layout holds it, before one is chosen and
// reduced to whole masses.
struct ScanSet {
    ScanLayout layout = ScanLayout::Columns;
    std::string unit;  // as the file names it; empty when it names none
    std::vector<ScanTrace> scans;
};

// Whether bytes start like a QuadStar .sac file.
bool LooksLikeQuadstarSac(std::string_view bytes);
// Reads every cycle of a QuadStar .sac file into set, one ScanTrace per
// cycle (the first data trace). On failure set is unspecified and the
// result says why.
SpectrumReadResult ReadQuadstarSac(std::string_view bytes, ScanSet& set);

}  // namespace molvane
