#pragma once

#include "document/platform_services.h"

namespace molvane {

// Runs the program's own dialogs, each through RunDialog, so that the real
// services show them and the scripted ones answer them.
class DialogServices : public PlatformServices {
public:
    bool RunCentralPeakDialog(int& centralPeak, int& maxAtoms) override;
    bool RunSelectElementsDialog(ElementTable& table, int& showUnused) override;
    bool RunAccuracyDialog(int& accuracy) override;
    bool RunNoiseFloorDialog(double& noiseFloor) override;
};

}  // namespace molvane
