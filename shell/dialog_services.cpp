/*
 * Bridges the platform's dialog requests to the program's own dialogs. Each Run method fills a
 * dialog from the caller's values, gives it these services, runs it modally and copies the edited
 * values back only when the user accepts. A rejected dialog returns false and leaves every
 * argument as it was, so callers can pass their live settings directly.
 */
#include "shell/dialog_services.h"

#include <QApplication>

#include "shell/number_dialogs.h"
#include "shell/select_elements_dialog.h"

namespace molvane {

// The dialogs centre over the window the user works in.

bool DialogServices::RunCentralPeakDialog(int& centralPeak, int& maxAtoms)
{
    CCentralPeakDlg dialog(*this, QApplication::activeWindow());
    dialog.centralPeak = centralPeak;
    dialog.maxAtoms = maxAtoms;
    // Any result other than Accepted counts as a cancel, and the references stay untouched.
    if (dialog.DoModal() != QDialog::Accepted)
        return false;
    centralPeak = dialog.centralPeak;
    maxAtoms = dialog.maxAtoms;
    return true;
}

bool DialogServices::RunSelectElementsDialog(ElementTable& table, int& showUnused)
{
    CSelectElementsDlg dialog(table, *this, QApplication::activeWindow());
    dialog.showUnused = showUnused;
    if (dialog.DoModal() != QDialog::Accepted)
        return false;
    showUnused = dialog.showUnused;
    return true;
}

bool DialogServices::RunAccuracyDialog(int& accuracy)
{
    CAccuracyDlg dialog(*this, QApplication::activeWindow());
    dialog.digits = accuracy;
    if (dialog.DoModal() != QDialog::Accepted)
        return false;
    accuracy = dialog.digits;
    return true;
}

bool DialogServices::RunNoiseFloorDialog(double& noiseFloor, const NoiseFloorQuestion& question)
{
    // The question only goes into the dialog; noiseFloor is the only value read back.
    CNoiseFloorDlg dialog(*this, question, QApplication::activeWindow());
    dialog.noiseFloor = noiseFloor;
    if (dialog.DoModal() != QDialog::Accepted)
        return false;
    noiseFloor = dialog.noiseFloor;
    return true;
}

}  // namespace molvane
