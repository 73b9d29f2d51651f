/*
 * Three modal dialogs read numbers from line edits: a central peak with an atom limit, a count of
 * digits, and a noise floor. Each builds its controls and grid in its constructor and moves values
 * in TransferData. With toControls set, TransferData fills the fields. Otherwise it checks the
 * text, stores it in the public members and returns true, or returns false when the input is
 * refused.
 */
#include "shell/number_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <cmath>

#include "analysis/composition_search.h"
#include "analysis/noise_floor.h"
#include "shell/dialog_services.h"

namespace molvane {

namespace {

// Sets only a minimum width, counted in average character widths of the edit's font, so that a
// field fits its number; the text is checked only when the dialog takes its values.
QLineEdit* IntegerEdit(QWidget* parent, int minimumCharacters)
{
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * minimumCharacters);
    return edit;
}

}  // namespace

CCentralPeakDlg::CCentralPeakDlg(DialogServices& services, QWidget* parent)
    : ModalDialog(services, parent), peakEdit(IntegerEdit(this, 12)), atomsEdit(IntegerEdit(this, 12))
{
    setWindowTitle("Central Peak");
    peakEdit->setObjectName("peakEdit");
    atomsEdit->setObjectName("atomsEdit");
    const auto [ok, cancel] = AddOkCancel();

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Central peak", this), 0, 0);
    layout->addWidget(peakEdit, 0, 1);
    layout->addWidget(new QLabel("Max nr atoms", this), 1, 0);
    layout->addWidget(atomsEdit, 1, 1);
    // Column 2 is an empty stretching gap that pushes OK and Cancel to the right edge, at least 40
    // pixels from the fields.
    layout->setColumnMinimumWidth(2, 40);
    layout->setColumnStretch(2, 1);
    layout->addWidget(ok, 0, 3);
    layout->addWidget(cancel, 1, 3);

    setTabOrder(peakEdit, atomsEdit);
    setTabOrder(atomsEdit, ok);
    setTabOrder(ok, cancel);
}

bool CCentralPeakDlg::TransferData(bool toControls)
{
    if (toControls) {
        peakEdit->setText(QString::number(centralPeak));
        atomsEdit->setText(QString::number(maxAtoms));
        return true;
    }
    // Both fields convert before either member changes.
    int peak = 0;
    int atoms = 0;
    // A peak that does not convert ends the transfer before the atom field is read, and both
    // members keep their old values.
    if (!ReadInteger(*peakEdit, peak))
        return false;
    // Any peak of zero or less is taken (it searches nothing), but one the
    // search cannot serve is refused here, where the user can mend it.
    if (peak > kMaxCentralPeak) {
        services.ShowMessage("The central peak can be at most " + std::to_string(kMaxCentralPeak) + ".");
        peakEdit->setFocus();
        peakEdit->selectAll();
        return false;
    }
    if (!ReadInteger(*atomsEdit, atoms))
        return false;
    // Stored only once both fields have converted and the peak is in range; a peak of 0 with 5
    // atoms is kept as 0 and 5.
    centralPeak = peak;
    maxAtoms = atoms;
    return true;
}

CAccuracyDlg::CAccuracyDlg(DialogServices& services, QWidget* parent)
    : ModalDialog(services, parent), digitsEdit(IntegerEdit(this, 10))
{
    setWindowTitle("Accuracy");
    digitsEdit->setObjectName("digitsEdit");
    digitsEdit->setAlignment(Qt::AlignRight);
    const auto [ok, cancel] = AddOkCancel();

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Digits after the point", this), 0, 0);
    layout->addWidget(digitsEdit, 0, 1);
    layout->addWidget(ok, 1, 0);
    layout->addWidget(cancel, 1, 1);

    setTabOrder(digitsEdit, ok);
    setTabOrder(ok, cancel);
}

bool CAccuracyDlg::TransferData(bool toControls)
{
    if (toControls) {
        digitsEdit->setText(QString::number(digits));
        return true;
    }
    // The range 0 to 4 is handed to ReadInteger; this dialog makes no other check.
    return ReadInteger(*digitsEdit, digits, kMinDigits, kMaxDigits);
}

CNoiseFloorDlg::CNoiseFloorDlg(DialogServices& services, const NoiseFloorQuestion& question, QWidget* parent)
    : ModalDialog(services, parent),
      floorLabel(new QLabel(this)),
      floorEdit(IntegerEdit(this, 16)),
      hintLabel(new QLabel(this))
{
    setWindowTitle("Noise Floor");
    floorEdit->setObjectName("floorEdit");
    // What an empty field leaves the floor to, in words that fit the rule's text.
    const bool smallest = question.rule == NoiseFloorRule::SmallestReading;
    // An empty field is what TransferData shows for a floor that IsUserNoiseFloor does not accept,
    // so the placeholder says what happens instead.
    floorEdit->setPlaceholderText(smallest ? "smallest in the spectrum" : "estimated");
    const auto [ok, cancel] = AddOkCancel();

    floorLabel->setText(question.unit.empty() ? QString("Noise floor")
                                              : QString("Noise floor (%1)").arg(QString::fromStdString(question.unit)));
    floorLabel->setBuddy(floorEdit);
    hintLabel->setText(QString("Differences below this intensity do not count.\nLeave it empty to %1 %2.")
                           .arg(smallest ? "use" : "have it", NoiseFloorRuleText(question.rule)));
    auto* layout = new QGridLayout(this);
    layout->addWidget(floorLabel, 0, 0);
    layout->addWidget(floorEdit, 0, 1);
    layout->addWidget(hintLabel, 1, 0, 1, 2);
    layout->addWidget(ok, 0, 2);
    layout->addWidget(cancel, 1, 2, Qt::AlignTop);

    setTabOrder(floorEdit, ok);
    setTabOrder(ok, cancel);
}

bool CNoiseFloorDlg::TransferData(bool toControls)
{
    if (toControls) {
        // Twelve significant digits in 'g' form: 1500 shows as 1500, and 0.000012 as 1.2e-05.
        floorEdit->setText(IsUserNoiseFloor(noiseFloor) ? QString::number(noiseFloor, 'g', 12) : QString());
        return true;
    }
    // Exports in many languages write a decimal comma: take either.
    const std::string text = floorEdit->text().trimmed().replace(',', '.').toStdString();
    double value = 0.0;
    if (!text.empty()) {
        const char* const end = text.data() + text.size();
        // std::from_chars reads the C format whatever the locale. It rejects a leading '+'. It
        // takes "inf" and "nan", which the isfinite test then refuses.
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0.0) {
            services.ShowMessage("Please enter an intensity of 0 or more, or nothing.");
            floorEdit->setFocus();
            floorEdit->selectAll();
            return false;
        }
    }
    // An empty field stores 0.0, the same value as an entered 0.
    noiseFloor = value;
    return true;
}

}  // namespace molvane
