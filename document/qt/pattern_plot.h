#pragma once

#include <vector>

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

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

// Draws the plot into area: title, axes with mass labels, one bar per stick
// with its percentage above it, the measured values overlaid. Serves the
// screen, PNG and SVG files and the printer alike.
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
