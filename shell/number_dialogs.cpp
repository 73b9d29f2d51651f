#include "shell/number_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "analysis/composition_search.h"
#include "document/platform_services.h"

namespace molvane {

namespace {

QLineEdit* IntegerEdit(QWidget* parent, int minimumCharacters)
{
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * minimumCharacters);
    return edit;
}

}  // namespace

CCentralPeakDlg::CCentralPeakDlg(PlatformServices& services, QWidget* parent)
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
    centralPeak = peak;
    maxAtoms = atoms;
    return true;
}

CAccuracyDlg::CAccuracyDlg(PlatformServices& services, QWidget* parent)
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
    return ReadInteger(*digitsEdit, digits, kMinDigits, kMaxDigits);
}

}  // namespace molvane
