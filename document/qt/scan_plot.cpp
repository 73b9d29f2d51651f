/*
 * Turns a scan's columns into a bar plot of measured intensity per mass, with each column's fitted
 * parts stacked in a narrower bar inside its grey bar. LayOutScanPlot works out every rectangle,
 * label and legend entry into a ScanPlotLayout, and PaintScanPlot then draws from that layout and
 * the two picks alone, so the widget here and the exports and printing in scan_view.cpp call the
 * same pair. The ScanPlot widget keeps the data, its zoom range and the picks. It rebuilds the
 * layout at its current size for each paint, tooltip, click, wheel turn and key, and turns these
 * into Zoom and SelectMass calls. A mass maps to x through the layout's slot width and first slot
 * mass, which MassAt, the selection band, the wheel and the drag zoom share.
 */
#include "document/qt/scan_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace molvane {

namespace {


// The light grey fills a measured bar, and the darker grey edges it and dots a flank bar's
// outline; the saturated legend swatch reuses the fill under its hatching.
const QColor kBarFill(215, 215, 215);
const QColor kBarEdge(110, 110, 110);

// A saturated bar is a lower bound: hatched, the fit inside it as on any other.
void PaintSaturated(QPainter& painter, const QRectF& rect)
{
    // Hatching only, with no fill: it goes over a bar already painted grey, and the fit's segments
    // are painted after it, so they stay on top.
    painter.fillRect(rect, QBrush(QColor(60, 60, 60), Qt::BDiagPattern));
}

// A mass on a neighbour's flank is no peak: its bar outlined, not filled.
void PaintFlank(QPainter& painter, const QRectF& rect)
{
    // Width 0 gives a cosmetic pen, one device pixel at any scale; with no brush, whatever lies
    // under the bar shows through.
    painter.setPen(QPen(kBarEdge, 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// The fit where the file gives no value is no data: a dashed outline.
void PaintPredicted(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // The pattern counts in pen widths, so at width 1.5 the dashes are 3 units long with gaps of
    // 2.25.
    QPen pen(colour, 1.5);
    pen.setDashPattern({2.0, 1.5});  // in pen widths: short enough to show on a legend's swatch
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// A species' part of the fit: its colour, and its pattern where it has one.
void PaintPart(QPainter& painter, const QRectF& rect, int species)
{
    // A species within the palette gets a plain fill; a later one gets its colour and then a white
    // pattern laid over it by a second fill.
    painter.fillRect(rect, PlotEntryColour(species));
    if (const Qt::BrushStyle pattern = SpeciesPattern(species); pattern != Qt::SolidPattern)
        painter.fillRect(rect, QBrush(Qt::white, pattern));
}

}  // namespace


Qt::BrushStyle SpeciesPattern(int species)
{
    // Any index below kPlotPaletteSize, negative ones included, is solid. Past it the three
    // patterns repeat in turn, so kPlotPaletteSize + 4 takes index 4 % 3 = 1, the crossed stripes.
    if (species < kPlotPaletteSize)
        return Qt::SolidPattern;
    // No level lines, which would read as the edge between two parts of a stack.
    static const std::array<Qt::BrushStyle, 3> patterns{Qt::FDiagPattern, Qt::DiagCrossPattern, Qt::Dense4Pattern};
    return patterns[static_cast<std::size_t>(species - kPlotPaletteSize) % patterns.size()];
}

// Maps an intensity through the axis fraction, 0 at the frame's bottom and 1 at its top: a frame
// with bottom 300 and height 200 puts a fraction of 0.25 at y = 250. Without a frame there is no
// scale, and 0 comes back.
double ScanPlotLayout::Y(double intensity) const
{
    if (!frame)
        return 0.0;
    return frame->bottom() - axis.Fraction(intensity) * frame->height();
}

std::optional<int> ScanPlotLayout::MassAt(double x) const
{
    // No mass is hit with no frame, with no slot width, or outside the frame's half-open span from
    // left to right.
    if (!frame || slot <= 0.0 || x < frame->left() || x >= frame->right())
        return std::nullopt;
    // Slots count from slotFirstMass: with left 50, slot 10 and first mass 12, x = 77 gives
    // floor(2.7) = 2, so mass 14.
    const int mass = slotFirstMass + static_cast<int>(std::floor((x - frame->left()) / slot));
    // A slot in a gap of the scan has no bar, so it counts as no mass even inside the frame.
    if (std::find(barMasses.begin(), barMasses.end(), mass) == barMasses.end())
        return std::nullopt;
    return mass;
}

// Builds the layout from the top down: the legend rows, the intensity scale, the frame that is
// left, then one bar per shown column with its fit, marks and label. Each early return that leaves
// frame empty sets emptyText instead, and PaintScanPlot relies on that.
ScanPlotLayout LayOutScanPlot(const QRectF& area, const ScanPlotData& data, int dpi)
{
    ScanPlotLayout layout;
    layout.area = area;
    // The reference device needs a positive resolution, so dpi is raised to at least 1.
    dpi = std::max(1, dpi);
    // Text is measured on an image at the target dpi, so sizes match the device the layout is
    // painted on rather than the screen.
    const QImage device = PlotReferenceDevice(dpi);
    layout.font = QGuiApplication::font();
    layout.font.setPointSizeF(8.5);
    const QFontMetricsF metrics(layout.font, &device);
    // The font's line height is the unit for every gap, margin and swatch size below.
    const double line = metrics.height();

    std::vector<const ScanPlotData::Column*> shown;
    for (const ScanPlotData::Column& column : data.columns) {
        // With firstMass > lastMass every column is shown; otherwise only masses in the inclusive
        // range. Because columns are kept ascending, shown.front() and shown.back() later give the
        // first and last shown masses.
        if (data.firstMass > data.lastMass || (column.mass >= data.firstMass && column.mass <= data.lastMass))
            shown.push_back(&column);
    }
    // No column in range, which a zoom to an empty stretch also gives, leaves only the empty text
    // centred on the area and no frame, so MassAt and the painter find nothing to hit or draw.
    if (shown.empty()) {
        layout.emptyText = ScanPlotLayout::Text{data.emptyText, area, Qt::AlignCenter};
        return layout;
    }

    // The legend in rows above the frame, as many as it needs.
    double legendBottom = area.top() + line * 0.3;
    {
        double x = area.left() + line;
        double y = legendBottom;
        // After the species, what each way of drawing a bar that the scan
        // has means; saturated masses at the legend's end.
        std::vector<std::pair<int, QString>> entries;
        for (std::size_t s = 0; s < data.speciesNames.size(); ++s)
            entries.emplace_back(static_cast<int>(s), data.speciesNames[s]);
        // These tests look at every column, not only the shown ones, so the legend keeps its
        // entries while zooming.
        const auto any = [&data](auto has) { return std::any_of(data.columns.begin(), data.columns.end(), has); };
        if (any([](const ScanPlotData::Column& c) { return c.flankOf.has_value(); }))
            entries.emplace_back(ScanPlotLayout::kFlankEntry, "flank of a neighbour");
        if (any([](const ScanPlotData::Column& c) { return !c.read && !c.parts.empty(); }))
            entries.emplace_back(ScanPlotLayout::kPredictedEntry, "predicted (not measured)");
        if (any([](const ScanPlotData::Column& c) { return c.saturated; }))
            entries.emplace_back(ScanPlotLayout::kSaturatedEntry, "saturated");
        for (const auto& [species, name] : entries) {
            // Swatches wide enough to show an outline's dashes and a pattern's stripes.
            const double width = line * 1.3 + metrics.horizontalAdvance(name) + line;
            // An entry that would pass the right edge starts a new row, unless it already starts
            // one; an entry wider than the area therefore sits alone on its row.
            if (x + width > area.right() && x > area.left() + line) {
                x = area.left() + line;
                y += line * 1.2;
            }
            ScanPlotLayout::LegendEntry entry;
            entry.species = species;
            // The swatch is one line wide and 0.6 lines high, set 0.2 lines down so it sits
            // mid-line beside its name.
            entry.swatch = QRectF(x, y + line * 0.2, line, line * 0.6);
            entry.name = {name, QRectF(x + line * 1.3, y, width - line * 1.3, line), Qt::AlignLeft | Qt::AlignVCenter};
            layout.legend.push_back(entry);
            x += width;
        }
        // With no entries the frame keeps its top 0.3 lines below the area's top; otherwise it
        // goes 1.4 lines below the last row's top.
        if (!layout.legend.empty())
            legendBottom = y + line * 1.4;
    }

    // The scale over the shown masses and the noise floor.
    double highest = data.noiseFloor;
    // The scale reaches at least the noise floor. Its low end is the smallest positive reading, or
    // the floor when that is lower, so zero and negative readings never set the bottom of a
    // logarithmic axis.
    double lowest = data.noiseFloor > 0.0 ? data.noiseFloor : std::numeric_limits<double>::infinity();
    for (const ScanPlotData::Column* column : shown) {
        double fitted = 0.0;
        for (const ScanPlotData::Part& part : column->parts)
            fitted += part.intensity;
        // The top covers both the reading and the stacked fit, so neither a bar nor its stack runs
        // out of the frame.
        highest = std::max({highest, column->measured, fitted});
        if (column->measured > 0.0)
            lowest = std::min(lowest, column->measured);
    }
    layout.axis = FitValueAxis(lowest, highest, data.logScale);

    // Room at the left for the widest scale label; "1E+04" is wider than "1E-01".
    const double top = legendBottom + line * 0.5;
    // This leaves 2.7 lines under the frame: mass labels from 0.2 to 1.2 lines below it, the
    // caption from 1.3 to 2.3, and a small margin.
    const double height = area.bottom() - legendBottom - line * 3.2;
    // The ticks depend on the height alone, so they are found before the frame's left edge, which
    // must make room for their widest text.
    const std::vector<AxisTick> ticks = ValueTicks(layout.axis, height, line);
    double widest = 0.0;
    for (const AxisTick& tick : ticks)
        widest = std::max(widest, metrics.horizontalAdvance(tick.text));
    // Labels are right-aligned in a box 0.3 lines narrower than this column, which leaves that gap
    // before the axis.
    const double labelWidth = widest + line * 0.7;
    const QRectF frame(area.left() + labelWidth, top, area.width() - labelWidth - line, height);
    // A frame under two lines wide or high gets a message in place of the plot, and again no
    // frame.
    if (frame.width() < line * 2 || frame.height() < line * 2) {
        layout.emptyText = ScanPlotLayout::Text{"Too small to show the scan", area, Qt::AlignCenter};
        return layout;
    }
    // The frame is set before the scale labels are placed, since Y needs it.
    layout.frame = frame;
    for (const AxisTick& tick : ticks) {
        const double y = layout.Y(tick.value);
        layout.scaleLabels.push_back(
            {tick.text, QRectF(area.left(), y - line / 2, labelWidth - line * 0.3, line), Qt::AlignRight | Qt::AlignVCenter});
    }

    // One slot a mass from the first shown to the last, so gaps stay gaps.
    const int firstMass = shown.front()->mass;
    const int lastMass = shown.back()->mass;
    // Every mass from the first shown to the last gets an equal slot, gaps included: masses 1 to
    // 50 across a 500-wide frame give slots 10 wide.
    const double slot = frame.width() / (lastMass - firstMass + 1);
    layout.slot = slot;
    layout.slotFirstMass = firstMass;
    // A bar takes 70% of its slot, with one pixel as the narrowest.
    const double barWidth = std::max(1.0, slot * 0.7);
    // Mass labels at round steps (every 1, 2, 5, 10, 20, ... masses) with room between them.
    const double labelRoom = metrics.horizontalAdvance("000") * 1.6;
    // The label step grows as slots narrow. The room for "000" plus 60%, divided by the slot
    // width, is how many masses a label needs, and WholeStep turns that into a whole step.
    const int labelEvery = WholeStep(labelRoom / slot);
    for (const ScanPlotData::Column* column : shown) {
        const double centre = frame.left() + (column->mass - firstMass + 0.5) * slot;
        // The bar runs from the reading's height down to the frame's bottom edge.
        const QRectF bar(centre - barWidth / 2, layout.Y(column->measured), barWidth,
                         frame.bottom() - layout.Y(column->measured));
        layout.bars.push_back(bar);
        // barMasses runs parallel to bars, index for index; MassAt and the arrow keys read it.
        layout.barMasses.push_back(column->mass);
        // The saturated and flank lists hold copies of the same rectangle, and the painter finds a
        // flank bar by comparing rectangles.
        if (column->saturated)
            layout.saturatedBars.push_back(bar);
        if (column->flankOf)
            layout.flankBars.push_back(bar);
        // The fit's parts stacked in a narrower column inside the bar.
        double below = 0.0;
        // Each part starts where the one under it ended. A part whose bottom and top land at the
        // same height, such as one of zero intensity or one wholly below the axis's bottom, adds
        // no segment.
        for (const ScanPlotData::Part& part : column->parts) {
            const double from = layout.Y(below);
            const double to = layout.Y(below + part.intensity);
            below += part.intensity;
            if (from - to <= 0.0)
                continue;
            // Segments are 0.7 of the bar's width, centred on it; a column the file gave no value
            // for marks them predicted.
            layout.segments.push_back({column->mass, part.species,
                                       QRectF(centre - barWidth * 0.35, to, barWidth * 0.7, from - to), !column->read});
        }
        // The residual mark hangs 0.6 lines above the bar's top and is 0.4 lines tall.
        if (column->unexplained)
            layout.residualMarks.push_back(QRectF(centre - barWidth / 2, bar.top() - line * 0.6, barWidth, line * 0.4));
        // Only shown masses that are multiples of the step get a label: with a step of 5, mass 45
        // is labelled and 44 is not.
        if (column->mass % labelEvery == 0) {
            const double width = metrics.horizontalAdvance(QString::number(column->mass)) + 2;
            layout.massLabels.push_back({QString::number(column->mass),
                                         QRectF(centre - width / 2, frame.bottom() + line * 0.2, width, line),
                                         Qt::AlignCenter});
        }
    }
    // The noise line is drawn only when the floor lies strictly inside the axis range.
    if (data.noiseFloor > layout.axis.bottom && data.noiseFloor < layout.axis.top) {
        const double y = layout.Y(data.noiseFloor);
        layout.noiseLine = QLineF(frame.left(), y, frame.right(), y);
    }
    const QString caption = data.unit.isEmpty() ? QString("m/z") : QString("m/z; intensity in ") + data.unit;
    layout.axisCaption = ScanPlotLayout::Text{caption, QRectF(frame.left(), frame.bottom() + line * 1.3, frame.width(), line),
                                              Qt::AlignCenter};
    return layout;
}

// Paints in layers, each over the last: the background, the selection band, grey bars, flank
// outlines, hatching, the fit, the picked species' outlines, residual marks, the noise line, the
// axes, the labels and the legend. The painter's state is saved and restored on both ways out.
void PaintScanPlot(QPainter& painter, const ScanPlotLayout& layout, std::optional<int> selectedMass,
                   std::optional<int> selectedSpecies)
{
    painter.save();
    // With antialiasing off, bar and segment edges are drawn without blending into their
    // neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(layout.font);
    // The white fill makes the plot opaque on whatever device it is painted on.
    painter.fillRect(layout.area, Qt::white);
    if (layout.emptyText) {
        painter.setPen(Qt::darkGray);
        PaintText(painter, *layout.emptyText);
        painter.restore();
        return;
    }
    // Without emptyText the layout has a frame, since LayOutScanPlot sets one on every path that
    // does not set the text.
    const QRectF frame = *layout.frame;
    if (selectedMass && layout.slot > 0.0) {
        // The band is placed by slot, so a picked mass in a gap of the scan still gets one, while
        // a mass outside the shown range falls outside the frame and gets none.
        const double left = frame.left() + (*selectedMass - layout.slotFirstMass) * layout.slot;
        if (left >= frame.left() && left < frame.right())
            painter.fillRect(QRectF(left, frame.top(), layout.slot, frame.height()), QColor(255, 240, 170));
    }
    // The measured bars in light grey, the fit over them in the species' colours.
    const auto flank = [&layout](const QRectF& bar) {
        // A flank bar is left out of the grey fill and drawn as a dotted outline after the loop;
        // each bar is looked up by a linear search.
        return std::find(layout.flankBars.begin(), layout.flankBars.end(), bar) != layout.flankBars.end();
    };
    painter.setPen(QPen(kBarEdge, 0));
    for (const QRectF& bar : layout.bars) {
        if (flank(bar))
            continue;
        painter.fillRect(bar, kBarFill);
        // Narrow bars go without an edge, which would paint them dark.
        if (bar.width() >= 4.0)
            painter.drawRect(bar);
    }
    for (const QRectF& bar : layout.flankBars)
        PaintFlank(painter, bar);
    // Hatching comes after the fills and before the segments, so the fit covers it.
    for (const QRectF& bar : layout.saturatedBars)
        PaintSaturated(painter, bar);
    for (const ScanPlotLayout::Segment& segment : layout.segments) {
        if (segment.predicted)
            PaintPredicted(painter, segment.rect, PlotEntryColour(segment.species));
        else
            PaintPart(painter, segment.rect, segment.species);
    }
    if (selectedSpecies) {
        // The picked species' segments get a 2-pixel black outline over their fill or dashes.
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::NoBrush);
        for (const ScanPlotLayout::Segment& segment : layout.segments) {
            if (segment.species == *selectedSpecies)
                painter.drawRect(segment.rect);
        }
    }
    painter.setPen(Qt::NoPen);
    // Black and grey, so that neither passes for a species' colour.
    for (const QRectF& mark : layout.residualMarks)
        painter.fillRect(mark, Qt::black);
    if (layout.noiseLine) {
        painter.setPen(QPen(QColor(90, 90, 90), 0, Qt::DashLine));
        painter.drawLine(*layout.noiseLine);
    }
    // The axes are drawn after the bars, so a bar's base does not cover the bottom axis.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.bottomLeft(), frame.topLeft());
    for (const ScanPlotLayout::Text& label : layout.scaleLabels)
        PaintText(painter, label);
    for (const ScanPlotLayout::Text& label : layout.massLabels)
        PaintText(painter, label);
    if (layout.axisCaption)
        PaintText(painter, *layout.axisCaption);
    for (const ScanPlotLayout::LegendEntry& entry : layout.legend) {
        // The negative constants stand for ways of drawing a bar; any other value is a species.
        switch (entry.species) {
        case ScanPlotLayout::kSaturatedEntry:
            // The saturated swatch gets a bar's grey first, as a saturated bar is hatched over its
            // fill.
            painter.fillRect(entry.swatch, kBarFill);
            PaintSaturated(painter, entry.swatch);
            break;
        case ScanPlotLayout::kFlankEntry:
            PaintFlank(painter, entry.swatch);
            break;
        case ScanPlotLayout::kPredictedEntry:
            // The predicted swatch is dark grey, as it stands for every species' predicted parts.
            PaintPredicted(painter, entry.swatch, QColor(60, 60, 60));
            break;
        default:
            PaintPart(painter, entry.swatch, entry.species);
        }
        // The swatch painters leave their own pen and brush set, and the name needs black with no
        // fill.
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        PaintText(painter, entry.name);
        if (selectedSpecies && entry.species == *selectedSpecies) {
            // The frame encloses swatch and name with 2 pixels to spare at the sides and 1 above
            // and below.
            const QRectF swatchAndName = entry.swatch.united(entry.name.box).adjusted(-2, -1, 2, 1);
            painter.drawRect(swatchAndName);
        }
    }
    painter.restore();
}

// Strong focus lets the plot take the arrow keys and Home after a click or a Tab.
ScanPlot::ScanPlot(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
}

// Replaces all the data, zoom range and scale included, and schedules a repaint; the picks are
// kept.
void ScanPlot::SetData(ScanPlotData data)
{
    data_ = std::move(data);
    update();
}

// Worked out afresh on each call from the widget's rectangle and vertical dpi, so the event
// handlers hit-test against the same geometry the paint uses at the current size.
ScanPlotLayout ScanPlot::Layout() const
{
    return LayOutScanPlot(QRectF(rect()), data_, logicalDpiY());
}

// An equal pick returns early, so a repeated pick neither repaints nor signals; clearing the pick
// repaints but emits nothing, as massSelected needs a mass.
void ScanPlot::SelectMass(std::optional<int> mass)
{
    if (mass == selected_)
        return;
    selected_ = mass;
    update();
    if (mass)
        Q_EMIT massSelected(*mass);
}

// Unlike SelectMass, this emits no signal.
void ScanPlot::SelectSpecies(std::optional<int> species)
{
    if (species == selectedSpecies_)
        return;
    selectedSpecies_ = species;
    update();
}

// Every tooltip event ends here: the note of the column under the pointer is shown, and anything
// else hides the tip. Returning true keeps QWidget from showing a tooltip of its own.
bool ScanPlot::event(QEvent* event)
{
    // The pointer's tip tells what the mass under it holds.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only x matters, so the tip shows anywhere in a mass's slot column, above or below its
        // bar.
        const std::optional<int> mass = Layout().MassAt(help->pos().x());
        const auto column = std::find_if(data_.columns.begin(), data_.columns.end(),
                                         [&mass](const ScanPlotData::Column& c) { return mass && c.mass == *mass; });
        if (column != data_.columns.end() && !column->note.isEmpty())
            QToolTip::showText(help->globalPos(), column->note, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// The range is stored as given, without clamping. A range that holds no column makes the layout
// show data.emptyText.
void ScanPlot::Zoom(int first, int last)
{
    data_.firstMass = first;
    data_.lastMass = last;
    update();
}

QSize ScanPlot::sizeHint() const
{
    return {640, 360};
}

void ScanPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintScanPlot(painter, Layout(), selected_, selectedSpecies_);
}

void ScanPlot::wheelEvent(QWheelEvent* event)
{
    const ScanPlotLayout layout = Layout();
    // With no bars there is nothing to zoom about, and the event goes on to the parent.
    if (!layout.frame || layout.barMasses.empty() || layout.slot <= 0.0) {
        event->ignore();
        return;
    }
    const int first = layout.slotFirstMass;
    const int last = layout.barMasses.back();
    // The mass under the pointer as a fractional position: with slots starting at mass 1, the left
    // edge of mass 51's slot gives 51.0.
    const double at = first + (event->position().x() - layout.frame->left()) / layout.slot;
    // Wheeling up shrinks the span to 70%; any other vertical delta, zero included, widens it by
    // 1/0.7.
    const double factor = event->angleDelta().y() > 0 ? 0.7 : 1.0 / 0.7;
    // The span never goes below 2 masses.
    const int span = std::max(2, static_cast<int>(std::lround((last - first + 1) * factor)));
    // The new range keeps the mass under the pointer at the same share of the span: 1 to 100 with
    // the pointer at 51, wheeled up, gives a span of 70 and a first mass of lround(51 − 50 ×
    // 70/100) = 16, so 16 to 85.
    const int newFirst = static_cast<int>(std::lround(at - (at - first) * span / (last - first + 1.0)));
    Zoom(newFirst, newFirst + span - 1);
    event->accept();
}

// Only the left button records where a drag starts, in widget x; every press still goes on to
// QWidget.
void ScanPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragFrom_ = event->position().x();
    QWidget::mousePressEvent(event);
}

void ScanPlot::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no press recorded, as after a double-click, does nothing.
    if (event->button() != Qt::LeftButton || !dragFrom_)
        return;
    const ScanPlotLayout layout = Layout();
    const double from = *dragFrom_;
    const double to = event->position().x();
    dragFrom_.reset();
    // Less than 6 pixels of travel counts as a click.
    if (std::abs(to - from) < 6.0) {
        // A click picks the mass under it.
        if (const std::optional<int> mass = layout.MassAt(to))
            SelectMass(mass);
        return;
    }
    if (!layout.frame || layout.slot <= 0.0)
        return;
    // The same floor arithmetic as MassAt, but without its frame and bar checks, so a drag past
    // either end of the frame zooms to masses beyond it.
    const auto massAt = [&layout](double x) {
        return layout.slotFirstMass + static_cast<int>(std::floor((x - layout.frame->left()) / layout.slot));
    };
    // The ends are ordered, so a drag to the left zooms like one to the right.
    Zoom(massAt(std::min(from, to)), massAt(std::max(from, to)));
}

void ScanPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Clearing the drag start makes the release that follows the double-click do nothing.
    dragFrom_.reset();
    if (const std::optional<int> mass = Layout().MassAt(event->position().x())) {
        SelectMass(mass);
        // The mass is picked first, so massSelected arrives before massActivated.
        Q_EMIT massActivated(*mass);
    }
}

void ScanPlot::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        // First 1 and last 0 means first > last, which shows the whole scan.
        Zoom(1, 0);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The pick moves to the next shown mass, to the side the arrow points.
        const std::vector<int> masses = Layout().barMasses;
        // The copy of barMasses is ascending, as the shown columns are.
        if (masses.empty())
            return;
        // With no pick, or a pick not among the shown bars, Left goes to the last shown mass and
        // Right to the first; otherwise the pick steps one bar and stays put at either end.
        auto at = selected_ ? std::find(masses.begin(), masses.end(), *selected_) : masses.end();
        if (at == masses.end())
            at = event->key() == Qt::Key_Left ? masses.end() - 1 : masses.begin();
        else if (event->key() == Qt::Key_Left && at != masses.begin())
            --at;
        else if (event->key() == Qt::Key_Right && at + 1 != masses.end())
            ++at;
        SelectMass(*at);
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace molvane
