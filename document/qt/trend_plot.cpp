/*
 * Lays out and paints the plot of a Trend window and turns mouse and keyboard input into zooming,
 * channel visibility and a cursor readout. LayOutTrendPlot works out every rectangle, label and
 * polyline from TrendPlotData and an area into a TrendPlotLayout; PaintTrendPlot only draws that
 * layout, so the event handlers hit-test the same geometry that was painted. TrendPlot keeps its
 * TrendPlotData, builds the layout again for each paint and event, and changes the data (window,
 * visible flags, thresholds, log scale) before asking for a repaint. The cursor and a drag's start
 * are kept as times, not pixels.
 */
#include "document/qt/trend_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace molvane {

namespace {

// The times the plot spans: the window, or every time of the visible channels.
std::optional<std::pair<double, double>> Span(const TrendPlotData& data)
{
    // A window counts only when it is not empty; otherwise the span runs over the visible
    // channels' times, taken as ascending, so front is earliest and back is latest.
    if (data.window && data.window->second > data.window->first)
        return data.window;
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    for (const TrendPlotData::Channel& channel : data.channels) {
        if (!channel.visible || channel.Times().empty())
            continue;
        first = std::min(first, channel.Times().front());
        last = std::max(last, channel.Times().back());
    }
    // True when no visible channel had any time, since first is still infinity and last minus
    // infinity, or when a time is NaN.
    if (!(last >= first))
        return std::nullopt;
    // A single time gets half a unit each side, so the X and TimeAt divisions never divide by
    // zero.
    if (last == first)
        return std::make_pair(first - 0.5, last + 0.5);
    return std::make_pair(first, last);
}

// The range of indexes of times within [first, last], widened by one each
// side so that a line runs to the frame's edge.
std::pair<std::size_t, std::size_t> Within(const std::vector<double>& times, double first, double last)
{
    // Times are taken as ascending. With times {0, 10, 20, 30}, first 12 and last 25, lower_bound
    // gives 2 and upper_bound 3, widened to [1, 4): readings at 10, 20 and 30, so the line enters
    // and leaves through the frame's edges, where the clip cuts it.
    const auto begin = std::lower_bound(times.begin(), times.end(), first);
    const auto end = std::upper_bound(times.begin(), times.end(), last);
    std::size_t from = static_cast<std::size_t>(begin - times.begin());
    std::size_t to = static_cast<std::size_t>(end - times.begin());
    if (from > 0)
        --from;
    if (to < times.size())
        ++to;
    return {from, to};
}

}  // namespace

// Linear in time: with firstTime 0, lastTime 100, a frame at left 50 and 400 wide, time 25 lands
// at x 150.
double TrendPlotLayout::X(double time) const
{
    if (!frame)
        return 0.0;
    return frame->left() + (time - firstTime) / (lastTime - firstTime) * frame->width();
}

double TrendPlotLayout::Y(double value) const
{
    if (!frame)
        return 0.0;
    // Measured up from the frame's bottom, since screen y grows downward.
    return frame->bottom() - axis.Fraction(value) * frame->height();
}

double TrendPlotLayout::TimeAt(double x) const
{
    if (!frame)
        return firstTime;
    // The inverse of X; without a frame every x maps to firstTime.
    return firstTime + (x - frame->left()) / frame->width() * (lastTime - firstTime);
}

TrendPlotLayout LayOutTrendPlot(const QRectF& area, const TrendPlotData& data)
{
    TrendPlotLayout layout;
    layout.area = area;
    layout.font.setPointSizeF(9.0);
    const QFontMetricsF metrics(layout.font, nullptr);
    const double line = metrics.height();

    // The legend first, wrapped over as many rows as it needs.
    double x = area.left() + line;
    double y = area.top() + line * 0.3;
    for (std::size_t c = 0; c < data.channels.size(); ++c) {
        const TrendPlotData::Channel& channel = data.channels[c];
        // Room for the swatch and its gap (1.4 lines), then the name, then one line of space
        // before the next entry.
        const double width = line * 1.4 + metrics.horizontalAdvance(channel.name) + line;
        // An entry wraps only when it would pass the right edge and is not the first on its row,
        // so an overlong name gets a row of its own instead of wrapping again and again.
        if (x + width > area.right() && x > area.left() + line) {
            x = area.left() + line;
            y += line * 1.2;
        }
        TrendPlotLayout::LegendEntry entry;
        entry.channel = static_cast<int>(c);
        entry.box = QRectF(x, y, width, line);
        entry.swatch = QRectF(x, y + line * 0.35, line, line * 0.3);
        entry.name = {channel.name, QRectF(x + line * 1.4, y, width - line * 1.4, line), Qt::AlignLeft | Qt::AlignVCenter};
        entry.visible = channel.visible;
        layout.legend.push_back(entry);
        x += width;
    }
    const double legendBottom = data.channels.empty() ? area.top() : y + line * 1.3;

    // Without a span the legend is still laid out but frame stays unset, and only the empty text
    // is drawn in the area.
    const std::optional<std::pair<double, double>> span = Span(data);
    if (!span) {
        layout.emptyText = PlotText{data.emptyText, area, Qt::AlignCenter};
        return layout;
    }
    layout.firstTime = span->first;
    layout.lastTime = span->second;

    // The value axis over what the shown times hold.
    double lowest = std::numeric_limits<double>::infinity();
    // Only positive values lower the bottom, so a log axis gets a usable lower end; any finite
    // value raises the top. A threshold counts too, so its dashed line falls within the axis.
    double highest = -lowest;
    for (const TrendPlotData::Channel& channel : data.channels) {
        if (!channel.visible)
            continue;
        const auto [from, to] = Within(channel.Times(), span->first, span->second);
        for (std::size_t i = from; i < to && i < channel.Values().size(); ++i) {
            const double v = channel.Values()[i];
            if (!std::isfinite(v))
                continue;
            highest = std::max(highest, v);
            if (v > 0.0)
                lowest = std::min(lowest, v);
        }
        if (channel.threshold && std::isfinite(*channel.threshold)) {
            highest = std::max(highest, *channel.threshold);
            if (*channel.threshold > 0.0)
                lowest = std::min(lowest, *channel.threshold);
        }
    }
    layout.axis = FitValueAxis(lowest, highest, data.logScale);

    // Ticks for the whole area's height only measure the widest label, which sets the frame's left
    // edge; the real ticks are made below for the frame's own height.
    const std::vector<AxisTick> probe = ValueTicks(layout.axis, area.height(), line);
    double widest = 0.0;
    for (const AxisTick& tick : probe)
        widest = std::max(widest, metrics.horizontalAdvance(tick.text));
    // The label column, plus room for the unit caption turned on its side when there is a unit.
    const double labelWidth = widest + line * 0.7 + (data.unit.isEmpty() ? 0.0 : line * 1.2);
    // Below the frame, 4.2 lines stay free: time labels two lines high start 0.3 lines down, and
    // the caption starts 2.6 lines down.
    const QRectF frame(area.left() + labelWidth, legendBottom + line * 0.3, area.width() - labelWidth - line,
                       area.bottom() - legendBottom - line * 4.2);
    if (frame.width() < line * 3 || frame.height() < line * 2) {
        layout.emptyText = PlotText{"Too small to show the trend", area, Qt::AlignCenter};
        return layout;
    }
    layout.frame = frame;

    for (const AxisTick& tick : ValueTicks(layout.axis, frame.height(), line)) {
        const double ty = layout.Y(tick.value);
        layout.valueLabels.push_back({tick.text, QRectF(frame.left() - widest - line * 0.5, ty - line / 2, widest + line * 0.2, line),
                                      Qt::AlignRight | Qt::AlignVCenter});
    }
    if (!data.unit.isEmpty())
        layout.valueCaption = PlotText{data.unit, QRectF(area.left(), frame.top(), line * 1.2, frame.height()),
                                                    Qt::AlignCenter};
    // How many date-wide labels fit across the frame, at least 2: a 600 pixel frame with
    // "0000-00-00" 60 pixels wide gives 600 / 78, so 7.
    const int room = std::max(2, static_cast<int>(frame.width() / (metrics.horizontalAdvance("0000-00-00") * 1.3)));
    std::vector<AxisTick> timeTicks;
    // Scan numbers use a linear axis from the first whole scan and keep only whole-number ticks,
    // so every label is a scan: a span of 0.5 to 3.5 starts at 1.
    if (data.scanNumbers) {
        ValueAxis scans;
        scans.log = false;
        scans.bottom = std::ceil(layout.firstTime);
        scans.top = layout.lastTime;
        for (const AxisTick& tick : ValueTicks(scans, frame.width(), metrics.horizontalAdvance("00000") * 0.8))
            if (tick.value == std::floor(tick.value))
                timeTicks.push_back({tick.value, QString::number(tick.value, 'f', 0)});
    } else {
        timeTicks = TimeTicks(layout.firstTime, layout.lastTime, data.clockStart, room);
    }
    for (const AxisTick& tick : timeTicks) {
        const double tx = layout.X(tick.value);
        // Labels are as wide as a date and a fifth, whatever their text.
        const double width = metrics.horizontalAdvance("0000-00-00") * 1.2;
        // A label at either end stays whole inside the plot's area.
        const double left = std::clamp(tx - width / 2, area.left(), area.right() - width);
        layout.timeLabels.push_back({tx, {tick.text, QRectF(left, frame.bottom() + line * 0.3, width, line * 2.2),
                                          Qt::AlignHCenter | Qt::AlignTop}});
    }
    // The caption names which of the three time scales the labels use.
    layout.timeCaption = PlotText{data.scanNumbers  ? "Scan"
                                               : data.clockStart ? "Time (the file's clock)"
                                                                 : "Time from the start",
                                               QRectF(frame.left(), frame.bottom() + line * 2.6, frame.width(), line),
                                               Qt::AlignCenter};

    // Each visible channel reduced to the lowest and highest of each pixel
    // column: a million readings draw as a few thousand points.
    const int columns = std::max(1, static_cast<int>(std::ceil(frame.width())));
    for (std::size_t c = 0; c < data.channels.size(); ++c) {
        const TrendPlotData::Channel& channel = data.channels[c];
        if (!channel.visible)
            continue;
        TrendPlotLayout::Line drawn;
        drawn.channel = static_cast<int>(c);
        const auto [from, to] = Within(channel.Times(), span->first, span->second);
        // This sentinel means no reading has been gathered yet, so the first flush adds nothing.
        int column = std::numeric_limits<int>::min();
        double low = 0.0, high = 0.0, lowTime = 0.0, highTime = 0.0, firstY = 0.0, lastY = 0.0;
        bool lowFirst = true;
        const auto flush = [&] {
            if (column == std::numeric_limits<int>::min())
                return;
            // Each column becomes points at its centre: its first reading, then its low and high
            // in the order they came, then its last, so the line keeps how it joins its neighbours
            // and the full spread inside the column.
            const double cx = frame.left() + (column + 0.5) * frame.width() / columns;
            drawn.points << QPointF(cx, firstY);
            if (high != low) {
                const QPointF a(cx, layout.Y(lowFirst ? low : high));
                const QPointF b(cx, layout.Y(lowFirst ? high : low));
                drawn.points << a << b;
            }
            drawn.points << QPointF(cx, lastY);
        };
        for (std::size_t i = from; i < to && i < channel.Values().size(); ++i) {
            const double v = channel.Values()[i];
            // NaN or infinite readings are skipped, and on a log axis so are zero and negative
            // ones, which it cannot place.
            if (!std::isfinite(v) || (data.logScale && !(v > 0.0)))
                continue;
            const double px = (channel.Times()[i] - layout.firstTime) / (layout.lastTime - layout.firstTime) * columns;
            // The reading's column: with times 0 to 100 over 400 columns, time 12.3 gives 49.2, so
            // column 49. Clamping to -1 and columns puts the extra readings beyond either edge in
            // one column just outside the frame.
            const int at = static_cast<int>(std::floor(std::clamp(px, -1.0, static_cast<double>(columns))));
            const double vy = layout.Y(v);
            // A reading in a new column closes the previous column, and the new one starts with
            // this reading as first, low and high.
            if (at != column) {
                flush();
                column = at;
                low = high = v;
                lowTime = highTime = channel.Times()[i];
                firstY = vy;
                lowFirst = true;
            } else {
                if (v < low) {
                    low = v;
                    lowTime = channel.Times()[i];
                    // lowFirst records whether the low came no later than the high, which sets the
                    // order the two points are drawn in.
                    lowFirst = lowTime <= highTime;
                }
                if (v > high) {
                    high = v;
                    highTime = channel.Times()[i];
                    lowFirst = lowTime <= highTime;
                }
            }
            lastY = vy;
        }
        flush();
        layout.lines.push_back(std::move(drawn));
        // A threshold is a horizontal line across the frame, kept apart from the channel's points
        // so it is drawn dashed.
        if (channel.threshold && std::isfinite(*channel.threshold)) {
            const double ty = layout.Y(*channel.threshold);
            layout.thresholds.emplace_back(static_cast<int>(c), QLineF(frame.left(), ty, frame.right(), ty));
        }
    }
    return layout;
}

void PaintTrendPlot(QPainter& painter, const TrendPlotLayout& layout, std::optional<double> cursorTime)
{
    // Each return below restores first, so the caller's painter comes back as it was given.
    painter.save();
    painter.setFont(layout.font);
    painter.fillRect(layout.area, Qt::white);
    for (const TrendPlotLayout::LegendEntry& entry : layout.legend) {
        const QColor colour = PlotEntryColour(entry.channel);
        // A hidden channel keeps a faint swatch (alpha 60) so it can be clicked back on.
        painter.fillRect(entry.swatch, entry.visible ? colour : QColor(colour.red(), colour.green(), colour.blue(), 60));
        painter.setPen(entry.visible ? Qt::black : Qt::gray);
        PaintText(painter, entry.name);
    }
    // A plot with no span, or too small a frame, shows only this text under the legend.
    if (layout.emptyText) {
        painter.setPen(Qt::gray);
        painter.drawText(layout.emptyText->box, static_cast<int>(layout.emptyText->align), layout.emptyText->text);
        painter.restore();
        return;
    }
    if (!layout.frame) {
        painter.restore();
        return;
    }
    const QRectF& frame = *layout.frame;
    // A pen width of 0 draws one-pixel grid lines, one through each value label and one at each
    // time label.
    painter.setPen(QPen(QColor(225, 225, 225), 0));
    for (const PlotText& label : layout.valueLabels) {
        const double y = label.box.center().y();
        painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    for (const auto& [x, label] : layout.timeLabels)
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    painter.setPen(Qt::black);
    for (const PlotText& label : layout.valueLabels)
        PaintText(painter, label);
    for (const auto& [x, label] : layout.timeLabels)
        PaintText(painter, label);
    if (layout.timeCaption)
        painter.drawText(layout.timeCaption->box, static_cast<int>(layout.timeCaption->align), layout.timeCaption->text);
    if (layout.valueCaption) {
        // Turned a quarter turn about the caption's centre; the box swaps width and height so the
        // text runs up the frame's left side.
        painter.save();
        painter.translate(layout.valueCaption->box.center());
        painter.rotate(-90);
        const QRectF box(-layout.valueCaption->box.height() / 2, -layout.valueCaption->box.width() / 2,
                         layout.valueCaption->box.height(), layout.valueCaption->box.width());
        painter.drawText(box, Qt::AlignCenter, layout.valueCaption->text);
        painter.restore();
    }
    // Clipped to the frame, so the extra column beyond each edge and any threshold off the axis
    // are cut at the frame.
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const TrendPlotLayout::Line& drawn : layout.lines) {
        painter.setPen(QPen(PlotEntryColour(drawn.channel), 1.3));
        painter.drawPolyline(drawn.points);
        // Few readings, far apart (a series of a few scans): each one marked.
        if (static_cast<double>(drawn.points.size()) * 8.0 < frame.width()) {
            painter.setBrush(PlotEntryColour(drawn.channel));
            for (const QPointF& point : drawn.points)
                painter.drawEllipse(point, 2.5, 2.5);
            painter.setBrush(Qt::NoBrush);
        }
    }
    for (const auto& [channel, line] : layout.thresholds) {
        painter.setPen(QPen(PlotEntryColour(channel), 1.2, Qt::DashLine));
        painter.drawLine(line);
    }
    // The cursor line is drawn only within the times shown.
    if (cursorTime && *cursorTime >= layout.firstTime && *cursorTime <= layout.lastTime) {
        painter.setPen(QPen(QColor(90, 90, 90), 0, Qt::DotLine));
        const double cx = layout.X(*cursorTime);
        painter.drawLine(QPointF(cx, frame.top()), QPointF(cx, frame.bottom()));
    }
    // The clip is lifted before the border is drawn, so the frame's outline is not cut.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.drawRect(frame);
    painter.restore();
}

// One value per visible channel, in channel order, taken from the reading nearest in time as
// ScanAt picks a row; none for a channel without readings or with a missing or non-finite value.
std::vector<std::optional<double>> ValuesAt(const TrendPlotData& data, double time)
{
    std::vector<std::optional<double>> values;
    for (const TrendPlotData::Channel& channel : data.channels) {
        if (!channel.visible)
            continue;
        if (channel.Times().empty()) {
            values.emplace_back();
            continue;
        }
        const auto after = std::lower_bound(channel.Times().begin(), channel.Times().end(), time);
        std::size_t i = static_cast<std::size_t>(after - channel.Times().begin());
        if (i == channel.Times().size() || (i > 0 && time - channel.Times()[i - 1] < channel.Times()[i] - time))
            --i;
        // Values can be shorter than times; a missing value reads as NaN and so as none.
        const double v = i < channel.Values().size() ? channel.Values()[i] : std::nan("");
        values.push_back(std::isfinite(v) ? std::optional<double>(v) : std::nullopt);
    }
    return values;
}

QString CursorReadout(const TrendPlotData& data, double time)
{
    // For a series the time is rounded to the nearest scan.
    QString text = data.scanNumbers ? "Scan " + QString::number(std::lround(time)) : TimeText(time, data.clockStart);
    const std::vector<std::optional<double>> values = ValuesAt(data, time);
    std::size_t v = 0;
    for (const TrendPlotData::Channel& channel : data.channels) {
        if (!channel.visible)
            continue;
        // Indexed by visible channels only, matching the order ValuesAt uses.
        const std::optional<double>& value = values[v++];
        text += "   " + channel.name + ": " + (value ? QString::number(*value, 'E', 2) : QString("-"));
    }
    return text;
}

TrendPlot::TrendPlot(QWidget* parent) : QWidget(parent)
{
    // Move events then arrive without a button held, so the cursor readout follows the pointer.
    setMouseTracking(true);
    // Focus by click or tab lets the Home key reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // PaintTrendPlot fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrendPlot::SetData(TrendPlotData data)
{
    data_ = std::move(data);
    update();
}

TrendPlotLayout TrendPlot::Layout() const
{
    // Built again from the widget's current size on each call; nothing is cached.
    return LayOutTrendPlot(QRectF(rect()), data_);
}

void TrendPlot::ZoomTo(std::optional<std::pair<double, double>> window)
{
    // No window means the full span of the visible channels.
    data_.window = window;
    update();
}

void TrendPlot::SetChannelVisible(int channel, bool visible)
{
    if (channel < 0 || channel >= static_cast<int>(data_.channels.size()))
        return;
    data_.channels[static_cast<std::size_t>(channel)].visible = visible;
    update();
    // The visible flags matter beyond the picture: Csv takes them to choose its columns.
    Q_EMIT channelsChanged();
}

void TrendPlot::SetThreshold(int channel, std::optional<double> threshold)
{
    if (channel < 0 || channel >= static_cast<int>(data_.channels.size()))
        return;
    data_.channels[static_cast<std::size_t>(channel)].threshold = threshold;
    update();
    Q_EMIT channelsChanged();
}

void TrendPlot::SetLogScale(bool log)
{
    data_.logScale = log;
    update();
}

QSize TrendPlot::sizeHint() const
{
    return {640, 360};
}

void TrendPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTrendPlot(painter, Layout(), cursor_);
    // While dragging, the times between the drag start and the cursor are shaded over the plot.
    if (dragFrom_ && cursor_) {
        const TrendPlotLayout layout = Layout();
        if (layout.frame) {
            const double a = layout.X(*dragFrom_);
            const double b = layout.X(*cursor_);
            painter.fillRect(QRectF(std::min(a, b), layout.frame->top(), std::abs(b - a), layout.frame->height()),
                             QColor(0, 90, 200, 40));
        }
    }
}

void TrendPlot::wheelEvent(QWheelEvent* event)
{
    const TrendPlotLayout layout = Layout();
    // A wheel turn with no vertical part, such as a sideways scroll, does nothing.
    if (!layout.frame || event->angleDelta().y() == 0)
        return;
    const double at = layout.TimeAt(event->position().x());
    // Zooms about the time under the pointer, which stays at the same x: span 0 to 100, pointer at
    // 40, a turn up gives 40 - 40 * 0.8 = 8 to 40 + 60 * 0.8 = 88; 1.25 undoes 0.8.
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const double first = at - (at - layout.firstTime) * factor;
    const double last = at + (layout.lastTime - at) * factor;
    ZoomTo(std::make_pair(first, last));
    event->accept();
}

void TrendPlot::mousePressEvent(QMouseEvent* event)
{
    const TrendPlotLayout layout = Layout();
    // A click on a legend entry toggles that channel and starts no drag.
    for (const TrendPlotLayout::LegendEntry& entry : layout.legend) {
        if (entry.box.contains(event->position())) {
            SetChannelVisible(entry.channel, !entry.visible);
            return;
        }
    }
    // A drag starts only with the left button inside the frame.
    if (layout.frame && layout.frame->contains(event->position()) && event->button() == Qt::LeftButton)
        dragFrom_ = layout.TimeAt(event->position().x());
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event)
{
    const TrendPlotLayout layout = Layout();
    // Outside the frame the cursor stays put unless a drag is running, so a drag can go past the
    // frame's edge; x is clamped to the frame, so the cursor stays within it.
    if (!layout.frame || !layout.frame->contains(event->position())) {
        if (!dragFrom_)
            return;
    }
    cursor_ = layout.TimeAt(std::clamp(event->position().x(), layout.frame ? layout.frame->left() : 0.0,
                                       layout.frame ? layout.frame->right() : 0.0));
    Q_EMIT cursorMoved(CursorReadout(data_, *cursor_));
    update();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragFrom_)
        return;
    const TrendPlotLayout layout = Layout();
    const double from = *dragFrom_;
    // Cleared before the frame check, so the drag ends even when the plot no longer has a frame.
    dragFrom_.reset();
    if (!layout.frame)
        return;
    const double to = layout.TimeAt(std::clamp(event->position().x(), layout.frame->left(), layout.frame->right()));
    // A drag of a few pixels is a click.
    if (std::abs(layout.X(to) - layout.X(from)) >= 4.0)
        ZoomTo(std::make_pair(std::min(from, to), std::max(from, to)));
    // Redraws to remove the drag shading, whether or not the view zoomed.
    update();
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    const TrendPlotLayout layout = Layout();
    if (layout.frame && layout.frame->contains(event->position()))
        Q_EMIT timeActivated(layout.TimeAt(event->position().x()));
}

void TrendPlot::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home) {
        // Home shows the whole trend again; any other key goes to QWidget.
        ZoomTo(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace molvane
