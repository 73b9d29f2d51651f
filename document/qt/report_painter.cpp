/*
 * Draws or measures report text in logical units of 0.01 inch. QtReportPainter turns each logical
 * coordinate into device pixels with the device's logical resolution, subtracts offset, and skips
 * rows and bands outside visible. MeasuringReportPainter only measures, against a device it never
 * paints on. Both take their font from ViewFont, measure with QFontMetricsF on the device and
 * round the same way, so a layout measured beforehand matches what is later drawn.
 */
#include "document/qt/report_painter.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace molvane {

// The resolution is read once here from painter.device(), so the painter must already be active on
// its device.
QtReportPainter::QtReportPainter(QPainter& painter, QPoint offset, QRect visible)
    : painter_(painter),
      offset_(offset),
      visible_(visible),
      dotsPerInchX_(painter.device()->logicalDpiX()),
      dotsPerInchY_(painter.device()->logicalDpiY())
{
}

QFont QtReportPainter::ViewFont(double pointSize)
{
    // Any bold proportional face serves: columns are laid out in units of
    // the measured "A", so they keep their places whatever the face. A
    // fractional size without hinting keeps the proportions of the screen
    // and of paper the same, where whole pixels would widen the screen's.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The 0.1 floor keeps a zero or negative height from reaching setPointSizeF, which does not
    // accept such sizes.
    font.setPointSizeF(std::max(0.1, pointSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(true);
    font.setItalic(false);
    font.setFixedPitch(false);
    return font;
}

void QtReportPainter::SelectViewFont(int height)
{
    // A height of 25 units, a quarter inch, gives 18 points.
    const QFont font = ViewFont(height * 72.0 / 100.0);  // hundredths of an inch to points
    painter_.setFont(font);
    // DrawText's visibility test uses this row height, so SelectViewFont must run before any row
    // is drawn; it is 0 until then.
    rowHeight_ = static_cast<int>(std::ceil(QFontMetricsF(font, painter_.device()).height()));
}

LogicalSize QtReportPainter::TextExtent(std::string_view text)
{
    const QFontMetricsF metrics(painter_.font(), painter_.device());
    // Each byte becomes one character, so text is read as Latin-1.
    const QString string = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // Pixels back to logical units: at 96 dpi an advance of 48 pixels is 50 units.
    return {static_cast<int>(std::lround(metrics.horizontalAdvance(string) * 100.0 / dotsPerInchX_)),
            static_cast<int>(std::lround(metrics.height() * 100.0 / dotsPerInchY_))};
}

void QtReportPainter::SetTextColor(const QColor& color)
{
    painter_.setPen(color);
}

void QtReportPainter::DrawText(int x, int top, std::string_view text, TextAlign align)
{
    const double deviceX = x * dotsPerInchX_ / 100.0 - offset_.x();
    const double deviceTop = top * dotsPerInchY_ / 100.0 - offset_.y();
    // A row is skipped only when it lies wholly above or below visible; a default, invalid visible
    // draws every row.
    if (visible_.isValid() && (deviceTop > visible_.bottom() + 1 || deviceTop + rowHeight_ < visible_.top()))
        return;
    const QString string = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const Qt::Alignment horizontal = align == TextAlign::Left ? Qt::AlignLeft : Qt::AlignRight;
    // A zero-size rectangle with TextDontClip anchors the text at a point: with AlignRight it ends
    // at deviceX.
    painter_.drawText(QRectF(deviceX, deviceTop, 0, 0), static_cast<int>(horizontal | Qt::AlignTop | Qt::TextDontClip),
                      string);
}

void QtReportPainter::FillBand(int x, int top, int width, int height, const QColor& color)
{
    const QRectF band(x * dotsPerInchX_ / 100.0 - offset_.x(), top * dotsPerInchY_ / 100.0 - offset_.y(),
                      width * dotsPerInchX_ / 100.0, height * dotsPerInchY_ / 100.0);
    // Unlike DrawText, the band is tested by overlap of its own rectangle with visible.
    if (visible_.isValid() && !band.intersects(QRectF(visible_)))
        return;
    painter_.fillRect(band, color);
}

// device_ is held by reference, so the device must outlive this painter.
MeasuringReportPainter::MeasuringReportPainter(const QPaintDevice& device)
    : device_(device), dotsPerInchX_(device.logicalDpiX()), dotsPerInchY_(device.logicalDpiY())
{
}

void MeasuringReportPainter::SelectViewFont(int height)
{
    // The same conversion as QtReportPainter::SelectViewFont, so both measure one font.
    font_ = QtReportPainter::ViewFont(height * 72.0 / 100.0);
}

LogicalSize MeasuringReportPainter::TextExtent(std::string_view text)
{
    // As QtReportPainter measures, so that the layout matches the drawing.
    const QFontMetricsF metrics(font_, &device_);
    const QString string = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return {static_cast<int>(std::lround(metrics.horizontalAdvance(string) * 100.0 / dotsPerInchX_)),
            static_cast<int>(std::lround(metrics.height() * 100.0 / dotsPerInchY_))};
}

}  // namespace molvane
