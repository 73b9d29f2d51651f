#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include "document/qt/plot_axes.h"

class QPainter;

namespace molvane {

// What a stick spectrum shows: one result's isotope pattern and, when a
// measured spectrum is loaded, the measured intensities scaled onto it.
struct PatternPlotData {
    struct Stick {
        int mass = 0;
        double percent = 0.0;  // share of the molecules at this nominal mass, in per cent
        friend bool operator==(const Stick&, const Stick&) = default;
    };
    QString title;     // the composition, "CO2"; empty: nothing to show
    QString subtitle;  // e.g. "Match 99.96%"; may be empty
    std::vector<Stick> sticks;    // the pattern, masses ascending
    // The measured intensities in the same units as the sticks, scaled so that
    // the measured central peak stands as high as the pattern's; masses
    // ascending. Empty without a spectrum.
    std::vector<Stick> measured;
    QString emptyText;  // shown when title is empty, e.g. "No results yet"
    bool logScale = false;

    friend bool operator==(const PatternPlotData&, const PatternPlotData&) = default;
};

// Where every part of a plot goes, in the coordinates of its area, worked
// out before anything is painted. Everything listed lies inside the area:
// what would not fit there is shortened ("...") or left out.
struct PatternPlotLayout {
    using Text = PlotText;
    // A percentage over a column, or a mass under its tick.
    struct MassText {
        int mass = 0;
        Text text;
    };
    struct Bar {
        int mass = 0;
        double percent = 0.0;
        QRectF rect;
    };
    // A measured value: a dot on a short horizontal line at its height.
    struct Mark {
        int mass = 0;
        double percent = 0.0;
        QPointF centre;
        double halfWidth = 0.0;  // of the line
        double radius = 0.0;     // of the dot
        QRectF Rect() const;     // the line's length by the dot's height
    };
    struct ScaleTick {
        double percent = 0.0;
        std::optional<QLineF> gridLine;  // none at the bottom, where the axis runs
        QLineF tick;
        std::optional<Text> label;  // left out where labels would crowd
    };
    struct MassTick {
        int mass = 0;
        QLineF line;
    };
    struct Legend {
        QRectF swatch;
        Text pattern;
        Mark mark;
        Text measured;
    };

    QRectF area;
    // Made for the dots per inch the layout was asked for; painting on
    // another resolution would give text of other sizes than measured.
    QFont titleFont;
    QFont textFont;
    QFont smallFont;
    double lineWidth = 1.0;

    std::optional<Text> title;
    std::optional<Text> subtitle;
    std::optional<Legend> legend;
    std::optional<Text> emptyText;
    // The bars' frame: the axes run along its left and bottom edges. None
    // when there is nothing to plot or no room for it.
    std::optional<QRectF> frame;
    std::vector<ScaleTick> scaleTicks;  // bottom up
    std::vector<Bar> bars;              // masses ascending
    std::vector<Mark> marks;            // masses ascending
    std::vector<MassText> percents;     // the largest first
    std::vector<MassTick> massTicks;    // masses ascending
    std::vector<MassText> massLabels;   // the tallest stick's mass first
    std::optional<Text> axisCaption;
};

// The layout of data in area, for a device of dpi dots per inch.
PatternPlotLayout LayOutPatternPlot(const QRectF& area, const PatternPlotData& data, int dpi);

// Paints a layout; it reads nothing else. The painter's device should have
// the resolution the layout was made for.
void PaintPatternPlot(QPainter& painter, const PatternPlotLayout& layout);

// Lays out and paints the plot into area: title, axes with mass labels, one
// bar per stick with its percentage above it, the measured values overlaid.
// Serves the screen, PNG and SVG files and the printer alike.
void DrawPatternPlot(QPainter& painter, const QRectF& area, const PatternPlotData& data);

// Writes the plot as a PNG image of size pixels, or as an SVG drawing, to
// path. The file is replaced only once the whole image is made; on failure
// error holds the reason and an existing file is kept.
bool ExportPatternPng(const PatternPlotData& data, const QString& path, QSize size, QString& error);
bool ExportPatternSvg(const PatternPlotData& data, const QString& path, QSize size, QString& error);

// A widget that shows a PatternPlotData.
class PatternPlot : public QWidget {
    Q_OBJECT

public:
    explicit PatternPlot(QWidget* parent = nullptr);
    void SetData(PatternPlotData data);
    const PatternPlotData& Data() const { return data_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PatternPlotData data_;
};

}  // namespace molvane
