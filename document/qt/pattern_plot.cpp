#include "document/qt/pattern_plot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgGenerator>

#include "element_data/file_io.h"

namespace molvane {

namespace {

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
double TextUnit(const QPainter& painter, const QRectF& area)
{
    const double dpi = painter.device()->logicalDpiY();
    const double fromArea = std::min(area.height() / 22.0, area.width() / 34.0);
    return std::max(fromArea, 6.5 * dpi / 72.0);
}

QFont PlotFont(const QPainter& painter, double pixels, bool bold = false)
{
    // A point size from the pixels: fractional, where QFont::setPixelSize rounds.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans"), font.family()});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(std::max(0.5, pixels * 72.0 / painter.device()->logicalDpiY()));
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

// Where the per-cent values go between the bottom and the top of the plot.
struct Scale {
    bool log = false;
    double low = 0.0;   // linear: per cent; log: decimal exponent
    double high = 100.0;
    std::vector<double> ticks;  // per cent, bottom up
    std::vector<QString> labels;

    // 0 at the bottom, 1 at the top; values below the bottom stay at 0.
    double Fraction(double percent) const
    {
        if (!(percent > 0.0))
            return 0.0;
        const double value = log ? std::log10(percent) : percent;
        return std::max(0.0, (value - low) / (high - low));
    }
};

Scale LinearScale(double tallest)
{
    Scale scale;
    if (!(tallest > 0.0))
        tallest = 100.0;
    // At most four steps of 1, 2, 2.5 or 5 times a power of ten.
    double step = tallest / 4.0;
    bool found = false;
    for (int exponent = -8; exponent <= 12 && !found; ++exponent) {
        for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
            const double candidate = mantissa * std::pow(10.0, exponent);
            if (tallest / candidate <= 4.0 + 1e-9) {
                step = candidate;
                found = true;
                break;
            }
        }
    }
    const int steps = std::max(1, static_cast<int>(std::ceil(tallest / step - 1e-9)));
    scale.low = 0.0;
    scale.high = steps * step;
    for (int i = 0; i <= steps; ++i) {
        const double value = i * step;
        scale.ticks.push_back(value);
        scale.labels.push_back(QString::number(value, 'g', 6) + '%');
    }
    return scale;
}

Scale LogScale(double smallest, double tallest)
{
    Scale scale;
    scale.log = true;
    // A decade below the smallest stick's decade, so that it stands as a bar;
    // no lower than 0.0001%, which no isotope pattern needs.
    int bottom = -1;
    if (smallest > 0.0)
        bottom = static_cast<int>(std::floor(std::log10(smallest))) - 1;
    bottom = std::clamp(bottom, -4, 1);
    int top = 2;
    if (tallest > 100.0)
        top = std::min(12, static_cast<int>(std::ceil(std::log10(tallest))));
    scale.low = bottom;
    scale.high = top;
    for (int exponent = bottom; exponent <= top; ++exponent) {
        const double value = std::pow(10.0, exponent);
        scale.ticks.push_back(value);
        scale.labels.push_back(QString::number(value, 'f', std::max(0, -exponent)) + '%');
    }
    return scale;
}

// A value that can stand as a bar: a broken spectrum may hold others.
bool Showable(double percent)
{
    return std::isfinite(percent) && percent > 0.0;
}

void DrawTextAt(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    painter.drawText(box, flags | Qt::TextDontClip | Qt::TextSingleLine, text);
}

bool Overlaps(const QRectF& box, const std::vector<QRectF>& taken)
{
    return std::any_of(taken.begin(), taken.end(), [&](const QRectF& other) { return box.intersects(other); });
}

// Room in the plot that a bar, a mark or a label of one mass takes up.
struct Taken {
    int mass = 0;
    QRectF rect;
};

// A measured value: a dot on a short horizontal line at its height.
void DrawMeasuredMark(QPainter& painter, QPointF centre, double halfWidth, double lineWidth, double radius)
{
    painter.setPen(QPen(kMeasuredColor, lineWidth * 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(centre.x() - halfWidth, centre.y()), QPointF(centre.x() + halfWidth, centre.y()));
    painter.setPen(QPen(Qt::white, lineWidth));
    painter.setBrush(kMeasuredColor);
    painter.drawEllipse(centre, radius, radius);
}

void DrawEmpty(QPainter& painter, const QRectF& area, const QString& text, double unit)
{
    painter.setFont(PlotFont(painter, unit));
    painter.setPen(kScaleTextColor);
    DrawTextAt(painter, area, Qt::AlignCenter, text);
}

}  // namespace

void DrawPatternPlot(QPainter& painter, const QRectF& area, const PatternPlotData& data)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(area, Qt::white);
    painter.setClipRect(area, Qt::IntersectClip);

    const double unit = TextUnit(painter, area);
    const double lineWidth = std::max(1.0, unit / 14.0);
    const double margin = unit * 0.8;
    if (data.title.isEmpty()) {
        DrawEmpty(painter, area, data.emptyText, unit);
        painter.restore();
        return;
    }

    const QFont textFont = PlotFont(painter, unit);
    const QFont smallFont = PlotFont(painter, unit * 0.85);
    const QFont titleFont = PlotFont(painter, unit * 1.35, true);
    const QFontMetricsF textMetrics(textFont, painter.device());
    const QFontMetricsF smallMetrics(smallFont, painter.device());
    const QFontMetricsF titleMetrics(titleFont, painter.device());

    // The header: the title, the subtitle beside it or below, the legend at
    // the right or on a line of its own.
    const bool measured = !data.measured.empty();
    const double swatch = smallMetrics.height() * 0.7;
    const double legendGap = unit;
    const double patternLegendWidth = swatch + unit * 0.3 + smallMetrics.horizontalAdvance("Pattern");
    const double measuredLegendWidth = swatch * 1.6 + unit * 0.3 + smallMetrics.horizontalAdvance("Measured");
    const double legendWidth = measured ? patternLegendWidth + legendGap + measuredLegendWidth : 0.0;
    const double inner = area.width() - 2 * margin;
    const double titleWidth = titleMetrics.horizontalAdvance(data.title);
    const double subtitleWidth = data.subtitle.isEmpty() ? 0.0 : textMetrics.horizontalAdvance(data.subtitle);
    const double titleLine = titleMetrics.height();
    const QRectF titleBox(area.left() + margin, area.top() + margin, titleWidth, titleLine);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    DrawTextAt(painter, titleBox, Qt::AlignLeft | Qt::AlignVCenter, data.title);
    QRectF lastRow(titleBox);  // the header's last line, as far as it is filled
    if (!data.subtitle.isEmpty()) {
        painter.setFont(textFont);
        painter.setPen(kSubtitleColor);
        const double beside = titleBox.right() + unit;
        if (beside + subtitleWidth <= area.right() - margin) {
            // On the title's baseline.
            painter.drawText(QPointF(beside, titleBox.top() + titleMetrics.ascent()), data.subtitle);
            lastRow.setRight(beside + subtitleWidth);
        } else {
            lastRow = QRectF(titleBox.left(), titleBox.bottom(), subtitleWidth, textMetrics.height());
            DrawTextAt(painter, lastRow, Qt::AlignLeft | Qt::AlignVCenter, data.subtitle);
        }
    }
    double headerBottom = lastRow.bottom();
    if (measured) {
        double legendTop = lastRow.top();
        double legendHeight = lastRow.height();
        if (lastRow.right() + unit * 1.5 + legendWidth > area.left() + margin + inner) {
            legendTop = headerBottom + unit * 0.2;
            legendHeight = smallMetrics.height();
            headerBottom = legendTop + legendHeight;
        }
        const double middle = legendTop + legendHeight / 2.0;
        double x = std::max(area.left() + margin, area.right() - margin - legendWidth);
        painter.setPen(QPen(kBarEdge, lineWidth));
        painter.setBrush(kBarFill);
        painter.drawRect(QRectF(x, middle - swatch / 2.0, swatch, swatch));
        x += swatch + unit * 0.3;
        painter.setFont(smallFont);
        painter.setPen(Qt::black);
        DrawTextAt(painter, QRectF(x, legendTop, 0, legendHeight), Qt::AlignLeft | Qt::AlignVCenter, "Pattern");
        x += smallMetrics.horizontalAdvance("Pattern") + legendGap;
        DrawMeasuredMark(painter, QPointF(x + swatch * 0.8, middle), swatch * 0.8, lineWidth, unit * 0.2);
        x += swatch * 1.6 + unit * 0.3;
        painter.setPen(Qt::black);
        DrawTextAt(painter, QRectF(x, legendTop, 0, legendHeight), Qt::AlignLeft | Qt::AlignVCenter, "Measured");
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
    const QRectF below(area.left(), headerBottom, area.width(), area.bottom() - headerBottom);
    if (lightest > heaviest || !(tallest > 0.0)) {
        DrawEmpty(painter, below, data.emptyText, unit);
        painter.restore();
        return;
    }
    const int first = lightest - 1;
    const int slotCount = heaviest - lightest + 3;
    const Scale scale = data.logScale ? LogScale(smallest, tallest) : LinearScale(tallest);

    // The frame of the bars: room above for the tallest bar's label, at the
    // left for the scale, below for the masses and the axis caption.
    painter.setFont(textFont);
    double scaleWidth = 0.0;
    for (const QString& label : scale.labels)
        scaleWidth = std::max(scaleWidth, textMetrics.horizontalAdvance(label));
    const double tickLength = unit * 0.35;
    const double top = headerBottom + unit * 0.4 + smallMetrics.height() * 1.3;
    const double bottom = area.bottom() - margin - textMetrics.height() * 2.1 - tickLength;
    const double left = area.left() + margin + scaleWidth + unit * 0.5;
    const double right = area.right() - margin;
    if (bottom - top < unit || right - left < unit) {
        painter.restore();
        return;  // too small to show anything but the title
    }
    const QRectF plot(left, top, right - left, bottom - top);
    const double slotWidth = plot.width() / slotCount;
    const auto xOf = [&](int mass) { return plot.left() + (mass - first + 0.5) * slotWidth; };
    const auto yOf = [&](double percent) { return plot.bottom() - scale.Fraction(percent) * plot.height(); };

    // The scale: gridlines, thinned labels when the decades stand close.
    const double labelStep = textMetrics.height() * 1.1;
    const double tickSpacing = scale.ticks.size() > 1 ? plot.height() / (scale.ticks.size() - 1) : plot.height();
    const std::size_t scaleEvery = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(labelStep / tickSpacing)));
    for (std::size_t i = 0; i < scale.ticks.size(); ++i) {
        const double tickY = plot.bottom() - plot.height() * i / std::max<std::size_t>(1, scale.ticks.size() - 1);
        if (i > 0) {
            painter.setPen(QPen(kGridColor, lineWidth));
            painter.drawLine(QPointF(plot.left(), tickY), QPointF(plot.right(), tickY));
        }
        painter.setPen(QPen(kAxisColor, lineWidth));
        painter.drawLine(QPointF(plot.left() - tickLength * 0.6, tickY), QPointF(plot.left(), tickY));
        // Counted from the top, so that 100% always has its label.
        if ((scale.ticks.size() - 1 - i) % scaleEvery != 0)
            continue;
        painter.setPen(kScaleTextColor);
        DrawTextAt(painter, QRectF(plot.left() - unit * 0.5, tickY, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                   scale.labels[i]);
    }

    // The bars, the measured marks, and what both take up for the labels.
    const double barWidth = std::min(slotWidth * 0.5, unit * 2.2);
    const double markHalfWidth = std::min(slotWidth * 0.45, barWidth * 0.8);
    const double markRadius = std::min(unit * 0.22, slotWidth * 0.2);
    struct Column {
        int mass = 0;
        double percent = 0.0;
        QRectF bar;
        double top = 0.0;  // of the bar and of the mark
    };
    std::vector<Column> columns;
    std::vector<Taken> taken;
    painter.setPen(QPen(kBarEdge, lineWidth * 0.8));
    painter.setBrush(kBarFill);
    for (const PatternPlotData::Stick& stick : data.sticks) {
        if (stick.mass < lightest || stick.mass > heaviest || !Showable(stick.percent))
            continue;
        // Hidden below a log scale's bottom: neither a bar nor a label.
        if (scale.log && std::log10(stick.percent) < scale.low)
            continue;
        // Even an invisible stick keeps a sliver, to show that it is there.
        const double height = std::max(plot.bottom() - yOf(stick.percent), lineWidth);
        const QRectF bar(xOf(stick.mass) - barWidth / 2.0, plot.bottom() - height, barWidth, height);
        painter.drawRect(bar);
        columns.push_back({stick.mass, stick.percent, bar, bar.top()});
        taken.push_back({stick.mass, bar});
    }
    for (const PatternPlotData::Stick& value : data.measured) {
        if (value.mass < lightest || value.mass > heaviest || !Showable(value.percent))
            continue;
        if (scale.log && std::log10(value.percent) < scale.low)
            continue;
        const QPointF centre(xOf(value.mass), yOf(value.percent));
        DrawMeasuredMark(painter, centre, markHalfWidth, lineWidth, markRadius);
        const QRectF mark(centre.x() - markHalfWidth, centre.y() - markRadius, 2 * markHalfWidth, 2 * markRadius);
        taken.push_back({value.mass, mark});
        for (Column& column : columns) {
            if (column.mass == value.mass)
                column.top = std::min(column.top, mark.top());
        }
    }

    // The axes over the bars' feet.
    painter.setPen(QPen(kAxisColor, lineWidth));
    painter.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));

    // The percentages over the bars, the largest first; one that would cover
    // another's bar or label is left out.
    std::vector<const Column*> byHeight;
    for (const Column& column : columns)
        byHeight.push_back(&column);
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const Column* a, const Column* b) { return a->percent > b->percent; });
    painter.setFont(smallFont);
    painter.setPen(kPercentColor);
    for (const Column* column : byHeight) {
        const QString text = PercentText(column->percent);
        const double width = smallMetrics.horizontalAdvance(text);
        const double height = smallMetrics.height();
        const QRectF box(xOf(column->mass) - width / 2.0, column->top - unit * 0.15 - height, width, height);
        const QRectF room = box.adjusted(-unit * 0.2, 0, unit * 0.2, 0);
        // The label stands on its own column, so only the others count.
        const bool blocked = std::any_of(taken.begin(), taken.end(), [&](const Taken& other) {
            return other.mass != column->mass && room.intersects(other.rect);
        });
        if (blocked)
            continue;
        DrawTextAt(painter, box, Qt::AlignCenter, text);
        taken.push_back({column->mass, room});
    }

    // The masses under their ticks. When they crowd, every second, fifth,
    // tenth... mass, with the tallest stick's mass always among them; ticks
    // too close to tell apart go the same way.
    const double widestMass = std::max(textMetrics.horizontalAdvance(QString::number(first)),
                                       textMetrics.horizontalAdvance(QString::number(first + slotCount - 1)));
    const double room = widestMass + unit * 0.8;
    int massEvery = 1;
    for (int decade = 1; massEvery * slotWidth < room && decade <= kMaxMass; decade *= 10) {
        for (const int factor : {1, 2, 5}) {
            massEvery = factor * decade;
            if (massEvery * slotWidth >= room)
                break;
        }
    }
    const bool everyTick = slotWidth >= lineWidth * 4.0;
    painter.setPen(QPen(kAxisColor, lineWidth));
    for (int mass = first; mass < first + slotCount; ++mass) {
        if (everyTick || mass % massEvery == 0)
            painter.drawLine(QPointF(xOf(mass), plot.bottom()), QPointF(xOf(mass), plot.bottom() + tickLength));
    }
    std::vector<int> order;
    if (!byHeight.empty())
        order.push_back(byHeight.front()->mass);
    for (int mass = first; mass < first + slotCount; ++mass) {
        if (mass % massEvery == 0)
            order.push_back(mass);
    }
    std::vector<QRectF> massLabels;
    std::vector<int> labelled;
    painter.setFont(textFont);
    painter.setPen(kMassColor);
    for (const int mass : order) {
        if (std::find(labelled.begin(), labelled.end(), mass) != labelled.end())
            continue;
        const QString text = QString::number(mass);
        const double width = textMetrics.horizontalAdvance(text);
        const QRectF box(xOf(mass) - width / 2.0, plot.bottom() + tickLength, width, textMetrics.height());
        if (Overlaps(box.adjusted(-unit * 0.4, 0, unit * 0.4, 0), massLabels))
            continue;
        DrawTextAt(painter, box, Qt::AlignCenter, text);
        massLabels.push_back(box);
        labelled.push_back(mass);
    }
    painter.setPen(kScaleTextColor);
    DrawTextAt(painter, QRectF(plot.left(), plot.bottom() + tickLength + textMetrics.height(), plot.width(),
                               textMetrics.height()),
               Qt::AlignHCenter | Qt::AlignVCenter, "Nominal mass");
    painter.restore();
}

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    const WriteOutcome outcome =
        WriteFileReplacing(path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!outcome.ok)
        error = QString::fromStdString(outcome.error);
    return outcome.ok;
}

}  // namespace

bool ExportPatternPng(const PatternPlotData& data, const QString& path, QSize size, QString& error)
{
    if (size.isEmpty()) {
        error = QStringLiteral("The image has no size.");
        return false;
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        error = QStringLiteral("There is not enough memory for an image that large.");
        return false;
    }
    // 96 dpi, as on most screens: the picture does not depend on the display.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawPatternPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        error = writer.errorString();
        return false;
    }
    buffer.close();
    return WriteBytes(path, bytes, error);
}

bool ExportPatternSvg(const PatternPlotData& data, const QString& path, QSize size, QString& error)
{
    if (size.isEmpty()) {
        error = QStringLiteral("The drawing has no size.");
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(96);
    generator.setTitle(data.title.isEmpty() ? data.emptyText : data.title);
    generator.setDescription(data.subtitle);
    QPainter painter;
    if (!painter.begin(&generator)) {
        error = QStringLiteral("The drawing could not be made.");
        return false;
    }
    DrawPatternPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data);
    painter.end();
    buffer.close();
    return WriteBytes(path, bytes, error);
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
