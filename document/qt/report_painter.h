#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>

class QPaintDevice;
class QPainter;

namespace molvane {

// A size in logical units of 0.01 inch.
struct LogicalSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

enum class TextAlign {
    Left,   // the text starts at x
    Right,  // the text ends at x
};

// What the view's drawing routine draws on: the screen, a printer, or a
// recorder in the tests. Coordinates are logical units of 0.01 inch from
// the top-left corner of the report, y growing downwards; x is the anchor
// of the text and top the top of its row. Text is never clipped to a box.
class ReportPainter {
public:
    virtual ~ReportPainter() = default;
    // The bold proportional view font, height in logical units.
    virtual void SelectViewFont(int height) = 0;
    // Width and height of the text in the view font, in logical units.
    virtual LogicalSize TextExtent(std::string_view text) = 0;
    virtual void SetTextColor(const QColor& color) = 0;
    virtual void DrawText(int x, int top, std::string_view text, TextAlign align) = 0;
    // A column of one row reaches from left to right: a window may end after
    // it, but never inside it (a mass without its share).
    virtual void MarkColumn(int left, int right) { (void)left, (void)right; }
    // A filled band behind text, such as the highlight of a selected result.
    virtual void FillBand(int x, int top, int width, int height, const QColor& color)
    {
        (void)x, (void)top, (void)width, (void)height, (void)color;
    }
};

// Draws on a QPainter's device, converting logical units with the device's
// logical resolution. offset is the device position that shows the report's
// top-left corner; rows outside visible (device coordinates, when valid)
// are measured but not drawn.
class QtReportPainter final : public ReportPainter {
public:
    QtReportPainter(QPainter& painter, QPoint offset, QRect visible = {});

    void SelectViewFont(int height) override;
    LogicalSize TextExtent(std::string_view text) override;
    void SetTextColor(const QColor& color) override;
    void DrawText(int x, int top, std::string_view text, TextAlign align) override;
    void FillBand(int x, int top, int width, int height, const QColor& color) override;

    static QFont ViewFont(double pointSize);

private:
    QPainter& painter_;
    QPoint offset_;
    QRect visible_;
    double dotsPerInchX_;
    double dotsPerInchY_;
    int rowHeight_ = 0;  // device pixels
};

// Measures the report as it would be drawn on device, drawing nothing: the
// view lays itself out with it when its document changes, so that painting
// only reads.
class MeasuringReportPainter final : public ReportPainter {
public:
    explicit MeasuringReportPainter(const QPaintDevice& device);

    void SelectViewFont(int height) override;
    LogicalSize TextExtent(std::string_view text) override;
    void SetTextColor(const QColor&) override {}
    void DrawText(int, int, std::string_view, TextAlign) override {}

private:
    const QPaintDevice& device_;
    QFont font_;
    double dotsPerInchX_;
    double dotsPerInchY_;
};

}  // namespace molvane
