#pragma once

#include "document/qt/platform_services.h"

namespace molvane {

class ModalDialog;

// Runs the program's own dialogs, each through RunDialog, so that the real
// services show them and the scripted ones answer them.
class DialogServices : public PlatformServices {
public:
    bool RunCentralPeakDialog(int& centralPeak, int& maxAtoms) override;
    bool RunSelectElementsDialog(ElementTable& table, int& showUnused) override;
    bool RunAccuracyDialog(int& accuracy) override;
    bool RunNoiseFloorDialog(double& noiseFloor, const NoiseFloorQuestion& question) override;

    // Runs a dialog modally; its controls are already filled. Returns
    // QDialog::Accepted or QDialog::Rejected.
    virtual int RunDialog(ModalDialog& dialog) = 0;
};

}  // namespace molvane
