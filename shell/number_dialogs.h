#pragma once

#include "shell/modal_dialog.h"

class QLabel;
class QLineEdit;

namespace molvane {

struct NoiseFloorQuestion;

// "Central Peak": the nominal mass to analyse and the most atoms a
// composition may have.
class CCentralPeakDlg : public ModalDialog {
    Q_OBJECT

public:
    explicit CCentralPeakDlg(DialogServices& services, QWidget* parent = nullptr);

    int centralPeak = 0;
    int maxAtoms = 0;

    QLineEdit* peakEdit;   // IDC_CENTRAL_PEAK
    QLineEdit* atomsEdit;  // IDC_MAX_ATOMS

protected:
    bool TransferData(bool toControls) override;
};

// "Accuracy": digits after the decimal point, 0 to 4.
class CAccuracyDlg : public ModalDialog {
    Q_OBJECT

public:
    static constexpr int kMinDigits = 0;
    static constexpr int kMaxDigits = 4;

    explicit CAccuracyDlg(DialogServices& services, QWidget* parent = nullptr);

    int digits = 0;

    QLineEdit* digitsEdit;  // IDC_DIGITS

protected:
    bool TransferData(bool toControls) override;
};

// "Noise Floor": the intensity below which differences between a measured
// spectrum and a pattern do not count. Empty or 0: the question's rule finds
// it, as the dialog says, in the unit the question names.
class CNoiseFloorDlg : public ModalDialog {
    Q_OBJECT

public:
    CNoiseFloorDlg(DialogServices& services, const NoiseFloorQuestion& question, QWidget* parent = nullptr);

    double noiseFloor = 0.0;

    QLabel* floorLabel;
    QLineEdit* floorEdit;
    QLabel* hintLabel;

protected:
    bool TransferData(bool toControls) override;
};

}  // namespace molvane
