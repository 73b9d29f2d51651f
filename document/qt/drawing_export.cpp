/*
 * Renders a Drawing into an in-memory PNG or SVG byte buffer, and only then hands the bytes to
 * WriteBytes, which replaces the file through WriteFileReplacing. A failure before that point
 * leaves the disk untouched. Both exporters give the drawing the whole size as its area, starting
 * at the origin. They report failures as text in error, with a false result.
 */
#include "document/qt/drawing_export.h"

#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include "element_data/file_io.h"

namespace molvane {

bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    // The view is built from the data pointer and an explicit size, not from a terminating zero,
    // because PNG data holds zero bytes.
    const WriteOutcome outcome =
        WriteFileReplacing(path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!outcome.ok)
        error = QString::fromStdString(outcome.error);
    return outcome.ok;
}

bool ExportPng(const Drawing& drawing, const QString& path, QSize size, QString& error)
{
    // QSize::isEmpty is true when either the width or the height is zero or negative, so such a
    // size is refused before any image is made.
    if (size.isEmpty()) {
        error = QStringLiteral("The image has no size.");
        return false;
    }
    QImage image(size, QImage::Format_RGB32);
    // A null QImage means its pixel buffer could not be allocated.
    if (image.isNull()) {
        error = QStringLiteral("There is not enough memory for an image that large.");
        return false;
    }
    // 96 dpi, as on most screens: the picture does not depend on the display.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    // RGB32 has no alpha channel, so this fill gives the drawing an opaque white background.
    image.fill(Qt::white);
    {
        // The painter lives in its own scope so that it ends before the image is encoded.
        QPainter painter(&image);
        drawing(painter, QRectF(QPointF(0, 0), QSizeF(size)));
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

bool ExportSvg(const Drawing& drawing, const QString& path, QSize size, const QString& title,
               const QString& description, QString& error)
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
    generator.setTitle(title);
    generator.setDescription(description);
    QPainter painter;
    if (!painter.begin(&generator)) {
        error = QStringLiteral("The drawing could not be made.");
        return false;
    }
    drawing(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Ending the painter completes the SVG document in the buffer before the bytes are written.
    painter.end();
    buffer.close();
    return WriteBytes(path, bytes, error);
}

}  // namespace molvane
