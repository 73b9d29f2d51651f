#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "document/qt/plot_axes.h"

class QPainter;

namespace molvane {

// What the plot of a scan shows: the measured intensity per whole mass as
// bars, each species' part of the fit stacked in its own colour, the noise
// floor as a line and the masses whose residual stands clear of the noise.
// A mass on a neighbour's flank and the fit where the file gives no value
// are drawn apart from the peaks and the data.
struct ScanPlotData {
    struct Part {
        int species = 0;  // index into speciesNames
        double intensity = 0.0;
        friend bool operator==(const Part&, const Part&) = default;
    };
    struct Column {
        int mass = 0;
        double measured = 0.0;
        std::vector<Part> parts;   // the fit at this mass, largest first
        bool unexplained = false;  // the residual stands clear of the noise
        QString note;              // what the pointer's tip says of the mass; may be empty
        bool saturated = false;    // read past the detector's range: at least what it reads
        // The mass whose peak this one lies on the side of, where the
        // explanation marks it so: its reading is no peak of its own.
        std::optional<int> flankOf{};
        // False where the file gives no value at this mass (not read, or
        // outside the scan's range): the fit's parts there are predictions.
        bool read = true;
        friend bool operator==(const Column&, const Column&) = default;
    };
    std::vector<Column> columns;  // masses ascending
    std::vector<QString> speciesNames;  // "N2", "Ar++"
    double noiseFloor = 0.0;
    QString unit;          // of the intensities, as the file names it; may be empty
    bool logScale = true;  // as RGA programs show scans
    // The masses shown, both included; the whole scan when first > last.
    int firstMass = 1;
    int lastMass = 0;
    QString emptyText = "No scan";  // what shows while there is nothing to plot

    friend bool operator==(const ScanPlotData&, const ScanPlotData&) = default;
};

// A species' colour is its PlotEntryColour (plot_axes.h).
// The pattern a species' fill carries over its colour: none for the first
// twelve, then stripes, crossed stripes and dots, so that an entry past the
// twelve reads apart from the one whose hue is near its own.
Qt::BrushStyle SpeciesPattern(int species);

// Where every part of the plot goes, worked out before anything is painted.
struct ScanPlotLayout {
    using Text = PlotText;
    struct Segment {
        int mass = 0;
        int species = 0;
        QRectF rect;
        // At a mass the file gives no value for: outlined, not filled.
        bool predicted = false;
    };
    struct LegendEntry {
        int species = 0;  // or one of the entries below that explain how a bar is drawn
        QRectF swatch;
        Text name;
    };

    static constexpr int kSaturatedEntry = -1;  // "saturated": the hatching
    static constexpr int kFlankEntry = -2;      // "flank of a neighbour": an outlined bar
    static constexpr int kPredictedEntry = -3;  // "predicted (not measured)": a dashed outline

    QRectF area;
    QFont font;
    std::optional<QRectF> frame;  // none when there is nothing to plot or no room
    ValueAxis axis;               // the intensity from the frame's bottom edge to its top
    double slot = 0.0;     // the width each mass takes, from the first shown one on
    int slotFirstMass = 0;
    std::vector<QRectF> bars;        // measured, one a shown column
    std::vector<int> barMasses;      // their masses
    std::vector<Segment> segments;   // the fit, stacked from the bottom
    std::vector<QRectF> residualMarks;  // over the bars of unexplained masses
    std::vector<QRectF> saturatedBars;  // the bars of saturated masses, hatched
    std::vector<QRectF> flankBars;      // the bars of masses on a neighbour's flank, outlined
    std::optional<QLineF> noiseLine;
    std::vector<Text> scaleLabels;   // bottom up
    std::vector<Text> massLabels;    // ascending
    // Above the frame, never over the bars: the species, then what each
    // way of drawing a bar means, where the scan has any, "saturated" last.
    std::vector<LegendEntry> legend;
    std::optional<Text> axisCaption;  // the unit
    std::optional<Text> emptyText;

    // The height in the frame of an intensity (clamped to the frame).
    double Y(double intensity) const;
    // The mass whose column holds x, or none.
    std::optional<int> MassAt(double x) const;
};

ScanPlotLayout LayOutScanPlot(const QRectF& area, const ScanPlotData& data, int dpi);

// Paints a layout; it reads nothing else. selectedMass, when it is shown,
// gets a band behind its column; selectedSpecies's parts are outlined and
// its legend entry framed.
void PaintScanPlot(QPainter& painter, const ScanPlotLayout& layout, std::optional<int> selectedMass = {},
                   std::optional<int> selectedSpecies = {});

// Shows a scan plot. The wheel zooms about the mass under the pointer, a
// drag across the plot zooms to the masses it covers, Home shows the whole
// scan again; a click picks a mass, and the arrow keys move the pick; a
// double-click activates a mass.
class ScanPlot : public QWidget {
    Q_OBJECT

public:
    explicit ScanPlot(QWidget* parent = nullptr);
    void SetData(ScanPlotData data);
    const ScanPlotData& Data() const { return data_; }
    // The layout as it is painted now, at the widget's size.
    ScanPlotLayout Layout() const;
    std::optional<int> SelectedMass() const { return selected_; }
    void SelectMass(std::optional<int> mass);
    std::optional<int> SelectedSpecies() const { return selectedSpecies_; }
    void SelectSpecies(std::optional<int> species);
    // Shows the masses first to last; first > last shows the whole scan.
    void Zoom(int first, int last);
    QSize sizeHint() const override;

Q_SIGNALS:
    void massSelected(int mass);
    // A double-click on a mass's column.
    void massActivated(int mass);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ScanPlotData data_;
    std::optional<int> selected_;
    std::optional<int> selectedSpecies_;
    std::optional<double> dragFrom_;
};

}  // namespace molvane
