#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace molvane {

// What the plots share: a value axis, logarithmic in whole decades or
// linear from 0 in round steps, with its ticks and their texts; a time
// axis in seconds or clock time; and the pieces of text a layout places.

// A piece of text and the room it takes up.
struct PlotText {
    QString text;
    QRectF box;
    Qt::Alignment align = Qt::AlignCenter;  // the side of box the painted text holds to
    std::optional<QPointF> baseline{};      // where given, the text starts there instead
};

// Paints text on one line where its layout put it, in the painter's font and pen.
void PaintText(QPainter& painter, const PlotText& text);

// A device that only answers with a resolution: fonts measure on it as on
// any screen, image, drawing or printer of that many dots per inch.
QImage PlotReferenceDevice(int dpi);

struct AxisTick {
    double value = 0.0;
    QString text;
};

// How a value reads: "2.5E-10", or "0.25" (a share in per cent).
enum class Notation { Scientific, Plain };

struct ValueAxis {
    double bottom = 0.0;  // the value at the axis' low end
    double top = 1.0;     // and at its high end
    bool log = true;
    // A linear axis' distance between ticks; 0: a round step for its span.
    double step = 0.0;
    Notation notation = Notation::Scientific;
    QString suffix;  // after each tick's number: "%"
    // Where value lies from bottom (0) to top (1), clamped.
    double Fraction(double value) const;
};

// An axis holding lowest to highest: whole decades on a log axis, one below
// the lowest positive value; on a linear one from 0 up to the first round
// step (RoundStep, at most four of them) at or above highest. Values that
// are not finite, or not above 0 on a log axis, count for nothing; with
// nothing to hold, 0.1 to 1 (log) or 0 to 1 (linear).
ValueAxis FitValueAxis(double lowest, double highest, bool log);

// The smallest of 1, 2, 2.5 or 5 times a power of ten that divides span
// into at most most steps: RoundStep(98.4, 4) is 25, RoundStep(7.8, 4) 2.
// 1 where span is not a positive number.
double RoundStep(double span, int most);

// The smallest whole step of 1, 2 or 5 times a power of ten that is at
// least least, for counts such as masses: WholeStep(3.2) is 5.
int WholeStep(double least);

// The shortest text that reads back as value, to three digits:
// "1E-08", "2.5E-10", "0" in scientific notation; "0.0001", "25" in plain.
QString ValueText(double value, Notation notation = Notation::Scientific);

// The ticks of an axis about length pixels long whose labels are
// lineHeight high: each decade on a log axis, each step on a linear one.
// Where labels would stand closer than one and a half lines, only every
// second, third... tick is kept, counted from the top, which keeps its label.
std::vector<AxisTick> ValueTicks(const ValueAxis& axis, double length, double lineHeight);

// Ticks for times first to last (seconds), at most about most of them, on
// round steps (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6,
// 12 h, days). With clockStart (seconds since 1970 on the file's own clock
// at time 0) labelled as clock time, "14:05" or "14:05:30", with the date
// where it changes or at the first tick; else as seconds, "90 s", or
// minutes and hours, "12 min", "3 h".
std::vector<AxisTick> TimeTicks(double first, double last, std::optional<double> clockStart, int most);

// A time as the cursor readout gives it: "2024-03-04 14:05:30.250" on the
// clock, "90.25 s" from the start.
QString TimeText(double seconds, std::optional<double> clockStart);

// How many entries the plots colour from their fixed palette before they
// turn to hues of their own (and the Scan plot adds a pattern).
inline constexpr int kPlotPaletteSize = 12;

// A plot entry's colour (a stacked part of the Scan plot, a trend's
// channel): twelve hues far apart, then hues a golden angle apart that never
// meet however many there are. No grey, which measured bars are.
QColor PlotEntryColour(int entry);

}  // namespace molvane
