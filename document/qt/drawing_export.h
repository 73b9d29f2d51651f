#pragma once

#include <functional>

#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace molvane {

// Draws a picture into the area of the painter's device.
using Drawing = std::function<void(QPainter& painter, const QRectF& area)>;

// Writes drawing as a PNG image of size pixels at 96 dpi, or as an SVG
// drawing, to path. The file is replaced only once the whole picture is
// made; on failure error holds the reason and an existing file is kept.
bool ExportPng(const Drawing& drawing, const QString& path, QSize size, QString& error);
bool ExportSvg(const Drawing& drawing, const QString& path, QSize size, const QString& title,
               const QString& description, QString& error);

// Writes bytes to path, replacing an existing file atomically; on failure
// error holds the system's reason.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace molvane
