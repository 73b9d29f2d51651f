#include "shell/about_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "document/match_text.h"

namespace molvane {

CAboutDlg::CAboutDlg(DialogServices& services, QWidget* parent)
    : ModalDialog(services, parent), helpEdit(new QPlainTextEdit(this))
{
    setWindowTitle("About Molvane");

    helpText = "This program helps determine what a molecule with a given atomic mass is made of.";
    helpText += "\r\n";
    helpText += "This program knows the isotope distribution, but has no chemical knowledge.";
    helpText += "\r\n";
    helpText += "To avoid the situation that the program comes with solutions like a molecule made of 60 H atoms "
                "alone, you can restrict the number of atoms a molecule is made of.";
    helpText += "\r\n\r\n";
    helpText += "In Options, Element select you can choose the elements you think might be in the system you analise.";
    helpText += "\r\n";
    helpText += "After you have closed this dialog box, the program shows you the elements you selected and their "
                "isotope distribution.";
    helpText += "\r\n\r\n";
    helpText += "In 'Options', 'Set Center' select you can enter the peak in atomic mass you want to analyze.";
    helpText += "\r\n";
    helpText += "After you have done this the program comes with the possible sollutions. Each first line contains "
                "the composition, and the next line shows the isotopic distribution.";
    helpText += "\r\n";
    helpText += "You can save a text version of this: Choose 'File', 'Save as..' .";
    helpText += "\r\n\r\n";
    helpText += "The program uses internal data about stable elements. You can make the program export this file as a "
                "text file when the isotopes are displayed, by using the File, Save as.. option";
    helpText += "You can change this file and load it with your own isotope distribution. This file is only read. ";
    helpText += "By default the program tries to read the file:'ElementsUsed.dat', if it cannot it will take all the "
                "elements it knows.";
    helpText += "\r\n";

    matchHelpText = "\r\nMatching a measured spectrum: 'File', 'Load Measured Spectrum...' reads a text or CSV file "
                    "of mass and intensity pairs, as RGA programs export them. ";
    matchHelpText += QString::fromLatin1(kMatchExplanation).replace('\n', ' ');
    matchHelpText += "\r\n";
    matchHelpText += "'View', 'Sort by Match' lists the results best first or in search order. Click a result, or "
                     "press Ctrl+Up and Ctrl+Down, to see its isotope pattern in the Pattern panel, with the measured "
                     "intensities beside it; the panel exports it as PNG or SVG and prints it. 'Options', "
                     "'Noise Floor...' sets the floor.\r\n";

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto* version = new QLabel("Molvane Version 21 Aug '11", this);
    version->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    helpEdit->setReadOnly(true);
    helpEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    helpEdit->setMinimumSize(helpEdit->fontMetrics().averageCharWidth() * 60,
                             helpEdit->fontMetrics().height() * 14);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(version, 0, 1, Qt::AlignTop);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    layout->addWidget(helpEdit, 1, 0, 1, 3);

    setTabOrder(ok, helpEdit);
}

bool CAboutDlg::TransferData(bool toControls)
{
    // The edit is read-only: nothing comes back from it.
    if (toControls)
        helpEdit->setPlainText(QString(helpText + matchHelpText).replace("\r\n", "\n"));
    return true;
}

}  // namespace molvane
