#include "document/qt/pattern_plot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>

#include "document/qt/drawing_export.h"

namespace molvane {

namespace {

using Layout = PatternPlotLayout;

// The colours of the report: blue symbols, red masses, grey percentages.
const QColor kBarFill{40, 70, 235};
const QColor kBarEdge{0, 0, 190};
const QColor kMeasuredColor{220, 0, 0};
const QColor kMassColor{255, 0, 0};
const QColor kPercentColor{128, 128, 128};
const QColor kGridColor{225, 225, 225};
const QColor kAxisColor{0, 0, 0};
const QColor kScaleTextColor{70, 70, 70};
const QColor kSubtitleColor{90, 90, 90};

constexpr int kMinMass = -1000000;
constexpr int kMaxMass = 1000000;  // keeps the padded slot count far from overflow

// The height of the plain text in device pixels: a share of the area, so that
// a widget, an image and a printed page show the same picture, but never so
// small that a small window becomes unreadable.
double TextUnit(int dpi, const QRectF& area)
{
    const double fromArea = std::min(area.height() / 22.0, area.width() / 34.0);
    return std::max(fromArea, 6.5 * dpi / 72.0);
}

QFont PlotFont(int dpi, double pixels, bool bold = false)
{
    // A point size from the pixels: fractional, where QFont::setPixelSize rounds.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans"), font.family()});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(std::max(0.5, pixels * 72.0 / dpi));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}


// "98.4%", "1.2%", "0.4%", "0.0047%": one decimal down to 0.1%, below that
// two significant digits, so that a small stick still says how small.
QString PercentText(double percent)
{
    if (!(percent > 0.0))
        return QStringLiteral("0%");
    if (percent >= 0.1)
        return QString::number(percent, 'f', 1) + '%';
    const int decimals = std::min(12, 1 - static_cast<int>(std::floor(std::log10(percent))));
    QString text = QString::number(percent, 'f', decimals);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text + '%';
}

// The scale in per cent: linear, or in decades from one below the smallest
// stick's to 100%, never below 0.0001%, which no isotope pattern needs.
ValueAxis PercentAxis(double smallest, double tallest, bool log)
{
    ValueAxis axis = log ? FitValueAxis(std::clamp(smallest, 1e-3, 100.0), std::clamp(tallest, 100.0, 1e12), true)
                         : FitValueAxis(0.0, tallest, false);
    axis.notation = Notation::Plain;
    axis.suffix = QStringLiteral("%");
    return axis;
}

// A value that can stand as a bar: a broken spectrum may hold others.
bool Showable(double percent)
{
    return std::isfinite(percent) && percent > 0.0;
}

bool Overlaps(const QRectF& box, const std::vector<QRectF>& taken)
{
    return std::any_of(taken.begin(), taken.end(), [&](const QRectF& other) { return box.intersects(other); });
}

bool Within(const QRectF& box, const QRectF& area)
{
    return box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top() &&
           box.bottom() <= area.bottom();
}

// box moved sideways just enough to stand inside area, where it is narrow enough.
QRectF ShiftedInside(QRectF box, const QRectF& area)
{
    if (box.right() > area.right())
        box.moveRight(area.right());
    if (box.left() < area.left())
        box.moveLeft(area.left());
    return box;
}

Layout::Text TextIn(const QString& text, const QRectF& box, Qt::Alignment align)
{
    Layout::Text placed;
    placed.text = text;
    placed.box = box;
    placed.align = align;
    return placed;
}

// text shortened with "..." to width; empty when not even that fits.
QString Fitted(const QFontMetricsF& metrics, const QString& text, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString elided = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
    return metrics.horizontalAdvance(elided) <= width ? elided : QString();
}

// text in the middle of region, shortened to its width; none where it does not fit.
std::optional<Layout::Text> Centred(const QFontMetricsF& metrics, const QString& text, const QRectF& region)
{
    const QString shown = Fitted(metrics, text, region.width());
    const double height = metrics.height();
    if (shown.isEmpty() || height > region.height())
        return std::nullopt;
    const double width = metrics.horizontalAdvance(shown);
    const QPointF middle = region.center();
    return TextIn(shown, QRectF(middle.x() - width / 2.0, middle.y() - height / 2.0, width, height), Qt::AlignCenter);
}

// Room in the plot that a bar, a mark or a label of one mass takes up.
struct Taken {
    int mass = 0;
    QRectF rect;
};

}  // namespace

QRectF PatternPlotLayout::Mark::Rect() const
{
    return {centre.x() - halfWidth, centre.y() - radius, 2 * halfWidth, 2 * radius};
}

PatternPlotLayout LayOutPatternPlot(const QRectF& area, const PatternPlotData& data, int dpi)
{
    Layout layout;
    layout.area = area;
    dpi = std::max(1, dpi);
    const QImage device = PlotReferenceDevice(dpi);
    const double unit = TextUnit(dpi, area);
    const double lineWidth = std::max(1.0, unit / 14.0);
    const double margin = unit * 0.8;
    layout.lineWidth = lineWidth;
    layout.textFont = PlotFont(dpi, unit);
    layout.smallFont = PlotFont(dpi, unit * 0.85);
    layout.titleFont = PlotFont(dpi, unit * 1.35, true);
    const QFontMetricsF textMetrics(layout.textFont, &device);
    const QFontMetricsF smallMetrics(layout.smallFont, &device);
    const QFontMetricsF titleMetrics(layout.titleFont, &device);
    if (data.title.isEmpty()) {
        layout.emptyText = Centred(textMetrics, data.emptyText, area);
        return layout;
    }

    // The header: the title, the subtitle beside it or below, the legend at
    // the right or on a line of its own.
    const bool measured = !data.measured.empty();
    const double swatch = smallMetrics.height() * 0.7;
    const double legendGap = unit;
    const double patternLegendWidth = swatch + unit * 0.3 + smallMetrics.horizontalAdvance("Pattern");
    const double measuredLegendWidth = swatch * 1.6 + unit * 0.3 + smallMetrics.horizontalAdvance("Measured");
    const double legendWidth = measured ? patternLegendWidth + legendGap + measuredLegendWidth : 0.0;
    const double inner = area.width() - 2 * margin;
    const QString title = Fitted(titleMetrics, data.title, inner);
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    const QRectF titleBox(area.left() + margin, area.top() + margin, titleWidth, titleMetrics.height());
    if (title.isEmpty() || !Within(titleBox, area))
        return layout;  // not even the title fits
    layout.title = TextIn(title, titleBox, Qt::AlignLeft | Qt::AlignVCenter);
    QRectF lastRow(titleBox);  // the header's last line, as far as it is filled
    if (!data.subtitle.isEmpty()) {
        const double subtitleWidth = textMetrics.horizontalAdvance(data.subtitle);
        const double beside = titleBox.right() + unit;
        if (beside + subtitleWidth <= area.right() - margin) {
            // On the title's baseline.
            const QPointF baseline(beside, titleBox.top() + titleMetrics.ascent());
            const QRectF box(beside, baseline.y() - textMetrics.ascent(), subtitleWidth, textMetrics.height());
            layout.subtitle = Layout::Text{data.subtitle, box, Qt::AlignLeft | Qt::AlignTop, baseline};
            lastRow.setRight(beside + subtitleWidth);
        } else {
            const QString subtitle = Fitted(textMetrics, data.subtitle, inner);
            const QRectF row(titleBox.left(), titleBox.bottom(), textMetrics.horizontalAdvance(subtitle),
                             textMetrics.height());
            if (!subtitle.isEmpty() && Within(row, area)) {
                layout.subtitle = TextIn(subtitle, row, Qt::AlignLeft | Qt::AlignVCenter);
                lastRow = row;
            }
        }
    }
    double headerBottom = lastRow.bottom();
    if (measured) {
        double legendTop = lastRow.top();
        double legendHeight = lastRow.height();
        double legendBottom = headerBottom;
        if (lastRow.right() + unit * 1.5 + legendWidth > area.left() + margin + inner) {
            legendTop = headerBottom + unit * 0.2;
            legendHeight = smallMetrics.height();
            legendBottom = legendTop + legendHeight;
        }
        // A legend that would be cut is left out: the red marks stay plain.
        if (area.left() + margin + legendWidth <= area.right() && legendBottom <= area.bottom()) {
            headerBottom = legendBottom;
            const double middle = legendTop + legendHeight / 2.0;
            const double textHeight = smallMetrics.height();
            const auto legendText = [&](double x, const QString& text) {
                const QRectF box(x, middle - textHeight / 2.0, smallMetrics.horizontalAdvance(text), textHeight);
                return TextIn(text, box, Qt::AlignLeft | Qt::AlignVCenter);
            };
            Layout::Legend legend;
            double x = std::max(area.left() + margin, area.right() - margin - legendWidth);
            legend.swatch = QRectF(x, middle - swatch / 2.0, swatch, swatch);
            x += swatch + unit * 0.3;
            legend.pattern = legendText(x, QStringLiteral("Pattern"));
            x += legend.pattern.box.width() + legendGap;
            legend.mark = {0, 0.0, QPointF(x + swatch * 0.8, middle), swatch * 0.8, unit * 0.2};
            x += swatch * 1.6 + unit * 0.3;
            legend.measured = legendText(x, QStringLiteral("Measured"));
            layout.legend = legend;
        }
    }

    // The masses: one slot each, with an empty one either side.
    int lightest = kMaxMass;
    int heaviest = kMinMass;
    double smallest = 0.0;
    double tallest = 0.0;
    for (const auto* list : {&data.sticks, &data.measured}) {
        for (const PatternPlotData::Stick& stick : *list) {
            if (stick.mass < kMinMass || stick.mass > kMaxMass)
                continue;
            lightest = std::min(lightest, stick.mass);
            heaviest = std::max(heaviest, stick.mass);
            if (Showable(stick.percent)) {
                tallest = std::max(tallest, stick.percent);
                smallest = smallest > 0.0 ? std::min(smallest, stick.percent) : stick.percent;
            }
        }
    }
    if (lightest > heaviest || !(tallest > 0.0)) {
        const QRectF below(area.left(), headerBottom, area.width(), std::max(0.0, area.bottom() - headerBottom));
        layout.emptyText = Centred(textMetrics, data.emptyText, below);
        return layout;
    }
    const int first = lightest - 1;
    const int slotCount = heaviest - lightest + 3;
    const ValueAxis scale = PercentAxis(smallest, tallest, data.logScale);

    // The frame of the bars: room above for the tallest bar's label, at the
    // left for the scale, below for the masses and the axis caption.
    const double tickLength = unit * 0.35;
    const double top = headerBottom + unit * 0.4 + smallMetrics.height() * 1.3;
    const double bottom = area.bottom() - margin - textMetrics.height() * 2.1 - tickLength;
    const std::vector<AxisTick> ticks = ValueTicks(scale, bottom - top, textMetrics.height());
    double scaleWidth = 0.0;
    for (const AxisTick& tick : ticks)
        scaleWidth = std::max(scaleWidth, textMetrics.horizontalAdvance(tick.text));
    const double left = area.left() + margin + scaleWidth + unit * 0.5;
    const double right = area.right() - margin;
    if (bottom - top < unit || right - left < unit)
        return layout;  // too small to show anything but the title
    const QRectF plot(left, top, right - left, bottom - top);
    layout.frame = plot;
    const double slotWidth = plot.width() / slotCount;
    const auto xOf = [&](int mass) { return plot.left() + (mass - first + 0.5) * slotWidth; };
    const auto yOf = [&](double percent) { return plot.bottom() - scale.Fraction(percent) * plot.height(); };

    // The scale: a gridline at each tick but the bottom one, where the axis runs.
    std::vector<QRectF> scaleLabels;
    for (const AxisTick& axisTick : ticks) {
        const double tickY = yOf(axisTick.value);
        Layout::ScaleTick tick;
        tick.percent = axisTick.value;
        if (axisTick.value > scale.bottom)
            tick.gridLine = QLineF(plot.left(), tickY, plot.right(), tickY);
        tick.tick = QLineF(plot.left() - tickLength * 0.6, tickY, plot.left(), tickY);
        const double width = textMetrics.horizontalAdvance(axisTick.text);
        const double height = textMetrics.height();
        const QRectF box(plot.left() - unit * 0.5 - width, tickY - height / 2.0, width, height);
        if (Within(box, area)) {
            tick.label = TextIn(axisTick.text, box, Qt::AlignRight | Qt::AlignVCenter);
            scaleLabels.push_back(box);
        }
        layout.scaleTicks.push_back(std::move(tick));
    }

    // The bars, the measured marks, and what both take up for the labels.
    const double barWidth = std::min(slotWidth * 0.5, unit * 2.2);
    const double markHalfWidth = std::min(slotWidth * 0.45, barWidth * 0.8);
    const double markRadius = std::min(unit * 0.22, slotWidth * 0.2);
    struct Column {
        int mass = 0;
        double percent = 0.0;
        double top = 0.0;  // of the bar and of the mark
    };
    std::vector<Column> columns;
    std::vector<Taken> taken;
    // The scale's labels belong to no column: a percentage never covers them.
    for (const QRectF& label : scaleLabels)
        taken.push_back({first - 1, label});
    for (const PatternPlotData::Stick& stick : data.sticks) {
        if (stick.mass < lightest || stick.mass > heaviest || !Showable(stick.percent))
            continue;
        // Hidden below a log scale's bottom: neither a bar nor a label.
        if (scale.log && stick.percent < scale.bottom)
            continue;
        // Even an invisible stick keeps a sliver, to show that it is there.
        const double height = std::max(plot.bottom() - yOf(stick.percent), lineWidth);
        const QRectF bar(xOf(stick.mass) - barWidth / 2.0, plot.bottom() - height, barWidth, height);
        layout.bars.push_back({stick.mass, stick.percent, bar});
        columns.push_back({stick.mass, stick.percent, bar.top()});
        taken.push_back({stick.mass, bar});
    }
    for (const PatternPlotData::Stick& value : data.measured) {
        if (value.mass < lightest || value.mass > heaviest || !Showable(value.percent))
            continue;
        if (scale.log && value.percent < scale.bottom)
            continue;
        const Layout::Mark mark{value.mass, value.percent, QPointF(xOf(value.mass), yOf(value.percent)),
                                markHalfWidth, markRadius};
        layout.marks.push_back(mark);
        taken.push_back({value.mass, mark.Rect()});
        for (Column& column : columns) {
            if (column.mass == value.mass)
                column.top = std::min(column.top, mark.Rect().top());
        }
    }

    // The percentages over the bars, the largest first; one that would cover
    // another's bar or label is left out.
    std::vector<const Column*> byHeight;
    for (const Column& column : columns)
        byHeight.push_back(&column);
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const Column* a, const Column* b) { return a->percent > b->percent; });
    for (const Column* column : byHeight) {
        const QString text = PercentText(column->percent);
        const double width = smallMetrics.horizontalAdvance(text);
        const double height = smallMetrics.height();
        // Near the area's edge a label moves inward rather than being cut.
        const QRectF box = ShiftedInside(
            QRectF(xOf(column->mass) - width / 2.0, column->top - unit * 0.15 - height, width, height), area);
        const QRectF room = box.adjusted(-unit * 0.2, 0, unit * 0.2, 0);
        // The label stands on its own column, so only the others count.
        const bool blocked = std::any_of(taken.begin(), taken.end(), [&](const Taken& other) {
            return other.mass != column->mass && room.intersects(other.rect);
        });
        if (blocked || !Within(box, area))
            continue;
        layout.percents.push_back({column->mass, TextIn(text, box, Qt::AlignCenter)});
        taken.push_back({column->mass, room});
    }

    // The masses under their ticks. When they crowd, every second, fifth,
    // tenth... mass, with the tallest stick's mass first among them; ticks
    // too close to tell apart go the same way.
    const double widestMass = std::max(textMetrics.horizontalAdvance(QString::number(first)),
                                       textMetrics.horizontalAdvance(QString::number(first + slotCount - 1)));
    const double room = widestMass + unit * 0.8;
    const int massEvery = WholeStep(room / slotWidth);
    const bool everyTick = slotWidth >= lineWidth * 4.0;
    for (int mass = first; mass < first + slotCount; ++mass) {
        if (everyTick || mass % massEvery == 0)
            layout.massTicks.push_back({mass, QLineF(xOf(mass), plot.bottom(), xOf(mass), plot.bottom() + tickLength)});
    }
    const int tallestMass = byHeight.empty() ? first - 1 : byHeight.front()->mass;
    std::vector<int> order;
    if (!byHeight.empty())
        order.push_back(tallestMass);
    for (int mass = first; mass < first + slotCount; ++mass) {
        if (mass % massEvery == 0)
            order.push_back(mass);
    }
    std::vector<QRectF> massLabels;
    for (const int mass : order) {
        const bool labelled = std::any_of(layout.massLabels.begin(), layout.massLabels.end(),
                                          [&](const Layout::MassText& label) { return label.mass == mass; });
        if (labelled)
            continue;
        const QString text = QString::number(mass);
        const double width = textMetrics.horizontalAdvance(text);
        QRectF box(xOf(mass) - width / 2.0, plot.bottom() + tickLength, width, textMetrics.height());
        // At the area's edge a mass moves inward, by at most a third of its
        // width so that it still reads as its tick's, and further only for the
        // tallest stick; any other is left out rather than cut.
        const QRectF inside = ShiftedInside(box, area);
        if (mass == tallestMass || std::abs(inside.left() - box.left()) <= width / 3.0)
            box = inside;
        // The scale's lowest label reaches down beside the first masses.
        if (!Within(box, area) || Overlaps(box.adjusted(-unit * 0.4, 0, unit * 0.4, 0), massLabels) ||
            Overlaps(box, scaleLabels))
            continue;
        layout.massLabels.push_back({mass, TextIn(text, box, Qt::AlignCenter)});
        massLabels.push_back(box);
    }
    const QString caption = Fitted(textMetrics, QStringLiteral("Nominal mass"), area.width());
    if (!caption.isEmpty()) {
        const double width = textMetrics.horizontalAdvance(caption);
        const QRectF box(plot.center().x() - width / 2.0, plot.bottom() + tickLength + textMetrics.height(), width,
                         textMetrics.height());
        layout.axisCaption = TextIn(caption, ShiftedInside(box, area), Qt::AlignCenter);
    }
    return layout;
}

namespace {

void PaintMark(QPainter& painter, const Layout::Mark& mark, double lineWidth)
{
    const QPointF centre = mark.centre;
    painter.setPen(QPen(kMeasuredColor, lineWidth * 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(centre.x() - mark.halfWidth, centre.y()),
                     QPointF(centre.x() + mark.halfWidth, centre.y()));
    painter.setPen(QPen(Qt::white, lineWidth));
    painter.setBrush(kMeasuredColor);
    painter.drawEllipse(centre, mark.radius, mark.radius);
}

}  // namespace

void PaintPatternPlot(QPainter& painter, const PatternPlotLayout& layout)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(layout.area, Qt::white);
    painter.setClipRect(layout.area, Qt::IntersectClip);
    const double lineWidth = layout.lineWidth;

    if (layout.emptyText) {
        painter.setFont(layout.textFont);
        painter.setPen(kScaleTextColor);
        PaintText(painter, *layout.emptyText);
    }
    if (layout.title) {
        painter.setFont(layout.titleFont);
        painter.setPen(Qt::black);
        PaintText(painter, *layout.title);
    }
    if (layout.subtitle) {
        painter.setFont(layout.textFont);
        painter.setPen(kSubtitleColor);
        PaintText(painter, *layout.subtitle);
    }
    if (layout.legend) {
        painter.setPen(QPen(kBarEdge, lineWidth));
        painter.setBrush(kBarFill);
        painter.drawRect(layout.legend->swatch);
        painter.setFont(layout.smallFont);
        painter.setPen(Qt::black);
        PaintText(painter, layout.legend->pattern);
        PaintMark(painter, layout.legend->mark, lineWidth);
        painter.setPen(Qt::black);
        PaintText(painter, layout.legend->measured);
    }
    if (!layout.frame) {
        painter.restore();
        return;
    }
    const QRectF& plot = *layout.frame;

    painter.setFont(layout.textFont);
    for (const Layout::ScaleTick& tick : layout.scaleTicks) {
        if (tick.gridLine) {
            painter.setPen(QPen(kGridColor, lineWidth));
            painter.drawLine(*tick.gridLine);
        }
        painter.setPen(QPen(kAxisColor, lineWidth));
        painter.drawLine(tick.tick);
        if (tick.label) {
            painter.setPen(kScaleTextColor);
            PaintText(painter, *tick.label);
        }
    }

    painter.setPen(QPen(kBarEdge, lineWidth * 0.8));
    painter.setBrush(kBarFill);
    for (const Layout::Bar& bar : layout.bars)
        painter.drawRect(bar.rect);
    for (const Layout::Mark& mark : layout.marks)
        PaintMark(painter, mark, lineWidth);

    // The axes over the bars' feet.
    painter.setPen(QPen(kAxisColor, lineWidth));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.topLeft(), plot.bottomLeft());

    painter.setFont(layout.smallFont);
    painter.setPen(kPercentColor);
    for (const Layout::MassText& label : layout.percents)
        PaintText(painter, label.text);

    painter.setPen(QPen(kAxisColor, lineWidth));
    for (const Layout::MassTick& tick : layout.massTicks)
        painter.drawLine(tick.line);
    painter.setFont(layout.textFont);
    painter.setPen(kMassColor);
    for (const Layout::MassText& label : layout.massLabels)
        PaintText(painter, label.text);
    if (layout.axisCaption) {
        painter.setPen(kScaleTextColor);
        PaintText(painter, *layout.axisCaption);
    }
    painter.restore();
}

void DrawPatternPlot(QPainter& painter, const QRectF& area, const PatternPlotData& data)
{
    PaintPatternPlot(painter, LayOutPatternPlot(area, data, painter.device()->logicalDpiY()));
}

bool ExportPatternPng(const PatternPlotData& data, const QString& path, QSize size, QString& error)
{
    return ExportPng([&data](QPainter& painter, const QRectF& area) { DrawPatternPlot(painter, area, data); }, path,
                     size, error);
}

bool ExportPatternSvg(const PatternPlotData& data, const QString& path, QSize size, QString& error)
{
    return ExportSvg([&data](QPainter& painter, const QRectF& area) { DrawPatternPlot(painter, area, data); }, path,
                     size, data.title.isEmpty() ? data.emptyText : data.title, data.subtitle, error);
}

PatternPlot::PatternPlot(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 120);
}

void PatternPlot::SetData(PatternPlotData data)
{
    if (data == data_)
        return;
    data_ = std::move(data);
    update();
}

QSize PatternPlot::sizeHint() const
{
    return {360, 260};
}

void PatternPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawPatternPlot(painter, QRectF(rect()), data_);
}

}  // namespace molvane
