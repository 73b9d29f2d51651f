#pragma once

#include <functional>

#include <QWidget>

#include "document/qt/pattern_plot.h"

class QCheckBox;
class QPrinter;
class QPushButton;

namespace molvane {

class PlatformServices;

// The contents of the "Pattern" dock: the stick spectrum of one result, with
// buttons to export it as PNG or SVG and to print it, and a logarithmic
// scale to see the small isotope peaks.
class PatternPanel : public QWidget {
    Q_OBJECT

public:
    // printer gives the program's printer when printing starts, so that it
    // is not made before anyone prints.
    PatternPanel(PlatformServices& services, std::function<QPrinter&()> printer, QWidget* parent = nullptr);

    // Shows data; the panel's own log-scale choice is kept.
    void ShowPattern(PatternPlotData data);
    const PatternPlotData& Shown() const;
    PatternPlot* Plot() const { return plot_; }

    // The commands of the buttons, also for the tests. The exports ask for a
    // file name first; a failure tells the user and keeps an existing file.
    void OnExportPng();
    void OnExportSvg();
    void OnPrint();

    QPushButton* exportPngButton = nullptr;
    QPushButton* exportSvgButton = nullptr;
    QPushButton* printButton = nullptr;
    QCheckBox* logScaleBox = nullptr;

private:
    PlatformServices& services_;
    std::function<QPrinter&()> printer_;
    PatternPlot* plot_ = nullptr;
};

}  // namespace molvane
