#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace molvane {

// The axes the plots share: a value axis, logarithmic in whole decades or
// linear from 0 in round steps, and a time axis in seconds or clock time.

struct AxisTick {
    double value = 0.0;
    QString text;
};

struct ValueAxis {
    double bottom = 0.0;  // the value at the axis' low end
    double top = 1.0;     // and at its high end
    bool log = true;
    // Where value lies from bottom (0) to top (1), clamped.
    double Fraction(double value) const;
};

// An axis holding lowest to highest: whole decades on a log axis, one below
// the lowest positive value; from 0 to a little above highest on a linear
// one. Values that are not finite, or not above 0 on a log axis, count for
// nothing; with nothing to hold, 0.1 to 1.
ValueAxis FitValueAxis(double lowest, double highest, bool log);

// "1E-08" on a log axis; round values of the step on a linear one.
QString ValueText(double value);

// Ticks for an axis of about length pixels with labels lineHeight high: each
// decade (or every few) on a log axis, steps of 1, 2 or 5 times a power of
// ten on a linear one.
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

}  // namespace molvane
