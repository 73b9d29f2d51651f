#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "document/qt/plot_axes.h"

class QPainter;

namespace molvane {

// What the plot of a trend shows: each channel's values against time, on
// a log scale by default, with a threshold line where the user set one.
struct TrendPlotData {
    // A channel's readings are shared, not copied: a month-long trend
    // holds hundreds of megabytes, and its document keeps them already.
    using Column = std::shared_ptr<const std::vector<double>>;
    struct Channel {
        QString name;  // "28", "Water", "total"
        Column times;   // seconds from the start, ascending
        Column values;  // one a time; NaN where not measured
        bool visible = true;
        std::optional<double> threshold;  // a limit the user watches it against

        const std::vector<double>& Times() const { return times ? *times : None(); }
        const std::vector<double>& Values() const { return values ? *values : None(); }

    private:
        static const std::vector<double>& None()
        {
            static const std::vector<double> none;
            return none;
        }
    };
    std::vector<Channel> channels;
    // Seconds since 1970 on the file's own clock at time 0: the time axis
    // reads clock time; none: seconds from the start.
    std::optional<double> clockStart;
    QString unit;  // of the values; may be empty
    // The "times" are scan numbers (a series of scans the file gives no
    // times for): the axis counts scans.
    bool scanNumbers = false;
    bool logScale = true;
    // The times shown, both included; none: every time of the channels shown.
    std::optional<std::pair<double, double>> window;
    QString emptyText = "No trend";
};

// Where every part of the plot goes, worked out before anything is painted.
struct TrendPlotLayout {
    struct Line {
        int channel = 0;
        // The channel's points in the frame, reduced to the lowest and the
        // highest value of each pixel column they fall in, in time order:
        // at most four points a column, however many values there are.
        QPolygonF points;
    };
    struct LegendEntry {
        int channel = 0;
        QRectF box;  // a click here hides or shows the channel
        QRectF swatch;
        PlotText name;
        bool visible = true;
    };

    QRectF area;
    QFont font;
    std::optional<QRectF> frame;
    ValueAxis axis;
    double firstTime = 0.0;  // at the frame's left edge
    double lastTime = 1.0;   // and at its right edge
    std::vector<Line> lines;                 // the visible channels
    std::vector<std::pair<int, QLineF>> thresholds;  // channel and its line
    std::vector<PlotText> valueLabels;
    std::vector<std::pair<double, PlotText>> timeLabels;  // x of the tick and its label
    std::vector<LegendEntry> legend;
    std::optional<PlotText> valueCaption;  // the unit
    std::optional<PlotText> timeCaption;   // "Time" or "Time from the start"
    std::optional<PlotText> emptyText;

    double X(double time) const;
    double Y(double value) const;
    double TimeAt(double x) const;
};

TrendPlotLayout LayOutTrendPlot(const QRectF& area, const TrendPlotData& data);
void PaintTrendPlot(QPainter& painter, const TrendPlotLayout& layout, std::optional<double> cursorTime = {});

// Each visible channel's value at time: the reading nearest to it (none
// where the channel holds no reading, or its nearest is not measured).
std::vector<std::optional<double>> ValuesAt(const TrendPlotData& data, double time);

// The cursor readout: the time and each visible channel's value at it,
// "2024-03-04 14:05:30.250   28: 1.2E-09   32: 3.1E-10".
QString CursorReadout(const TrendPlotData& data, double time);

// Shows a trend. The wheel zooms about the time under the pointer, a drag
// across the plot zooms to the times it covers, Home shows every time
// again; a click on a legend entry hides or shows its channel; the pointer
// moves a cursor whose readout cursorMoved gives.
class TrendPlot : public QWidget {
    Q_OBJECT

public:
    explicit TrendPlot(QWidget* parent = nullptr);
    void SetData(TrendPlotData data);
    const TrendPlotData& Data() const { return data_; }
    TrendPlotLayout Layout() const;
    // Shows times first to last; none: every time.
    void ZoomTo(std::optional<std::pair<double, double>> window);
    void SetChannelVisible(int channel, bool visible);
    void SetThreshold(int channel, std::optional<double> threshold);
    void SetLogScale(bool log);
    std::optional<double> CursorTime() const { return cursor_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void cursorMoved(const QString& readout);
    void channelsChanged();
    // A double-click at a time.
    void timeActivated(double time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TrendPlotData data_;
    std::optional<double> cursor_;
    std::optional<double> dragFrom_;
};

}  // namespace molvane
