#include "document/qt/plot_axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QDateTime>


namespace molvane {

namespace {

// The clock time of seconds since 1970 on the file's own clock, which names no zone.
QDateTime Clock(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

}  // namespace

double ValueAxis::Fraction(double value) const
{
    double fraction = 0.0;
    if (log) {
        if (!(value > 0.0))
            return 0.0;
        fraction = (std::log10(value) - std::log10(bottom)) / (std::log10(top) - std::log10(bottom));
    } else {
        fraction = (value - bottom) / (top - bottom);
    }
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

ValueAxis FitValueAxis(double lowest, double highest, bool log)
{
    ValueAxis axis;
    axis.log = log;
    const bool anyHigh = std::isfinite(highest) && highest > 0.0;
    if (log) {
        if (!anyHigh) {
            axis.bottom = 0.1;
            axis.top = 1.0;
            return axis;
        }
        if (!(std::isfinite(lowest) && lowest > 0.0))
            lowest = highest / 10.0;
        axis.bottom = std::pow(10.0, std::floor(std::log10(lowest)) - 1);
        axis.top = std::pow(10.0, std::ceil(std::log10(highest)));
        if (axis.top <= axis.bottom)
            axis.top = axis.bottom * 10.0;
        return axis;
    }
    axis.bottom = 0.0;
    axis.top = anyHigh ? highest * 1.05 : 1.0;
    return axis;
}

QString ValueText(double value)
{
    if (value == 0.0)
        return "0";
    const double exponent = std::log10(std::abs(value));
    // Powers of ten as "1E-08"; others with as many digits as they need, up to three.
    if (std::abs(exponent - std::round(exponent)) < 1e-9)
        return QString::number(value, 'E', 0);
    for (int digits = 1; digits <= 3; ++digits) {
        const QString text = QString::number(value, 'E', digits);
        if (std::abs(text.toDouble() - value) <= 1e-9 * std::abs(value))
            return text;
    }
    return QString::number(value, 'E', 2);
}

std::vector<AxisTick> ValueTicks(const ValueAxis& axis, double length, double lineHeight)
{
    std::vector<AxisTick> ticks;
    const int room = std::max(1, static_cast<int>(length / std::max(1.0, lineHeight * 1.5)));
    if (axis.log) {
        const int first = static_cast<int>(std::lround(std::log10(axis.bottom)));
        const int last = static_cast<int>(std::lround(std::log10(axis.top)));
        const int step = std::max(1, (last - first) / room + 1);
        for (int decade = first; decade <= last; decade += step) {
            const double value = std::pow(10.0, decade);
            ticks.push_back({value, ValueText(value)});
        }
        return ticks;
    }
    const double rough = (axis.top - axis.bottom) / std::min(5, room);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double step = rough / power <= 1.0   ? power
                        : rough / power <= 2.0 ? 2.0 * power
                        : rough / power <= 5.0 ? 5.0 * power
                                               : 10.0 * power;
    for (int i = 0; axis.bottom + i * step <= axis.top * (1.0 + 1e-9); ++i) {
        const double value = axis.bottom + i * step;
        ticks.push_back({value, QString::number(value, 'g', 4)});
    }
    return ticks;
}

std::vector<AxisTick> TimeTicks(double first, double last, std::optional<double> clockStart, int most)
{
    std::vector<AxisTick> ticks;
    if (!(last > first) || !std::isfinite(first) || !std::isfinite(last))
        return ticks;
    constexpr std::array<double, 19> kSteps = {1,   2,    5,    10,   15,    30,    60,    120,   300,  600,
                                               900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 604800};
    const double span = last - first;
    double step = kSteps.back();
    for (const double candidate : kSteps) {
        if (span / candidate <= std::max(1, most)) {
            step = candidate;
            break;
        }
    }
    if (span / step > std::max(1, most))
        step = std::ceil(span / std::max(1, most) / 86400.0) * 86400.0;
    // Clock ticks fall on round clock times, not round offsets from the start.
    const double offset = clockStart ? *clockStart : 0.0;
    const double start = std::ceil((first + offset) / step) * step - offset;
    QDate previousDate;
    for (double t = start; t <= last + 1e-9; t += step) {
        QString text;
        if (clockStart) {
            const QDateTime clock = Clock(*clockStart + t);
            text = clock.toString(step < 60 ? "HH:mm:ss" : "HH:mm");
            if (!previousDate.isValid() || clock.date() != previousDate)
                text = clock.toString("yyyy-MM-dd") + "\n" + text;
            previousDate = clock.date();
        } else if (step < 60) {
            text = QString::number(t, 'g', 10) + " s";
        } else if (step < 3600) {
            text = QString::number(t / 60.0, 'g', 10) + " min";
        } else {
            text = QString::number(t / 3600.0, 'g', 10) + " h";
        }
        ticks.push_back({t, text});
    }
    return ticks;
}

QString TimeText(double seconds, std::optional<double> clockStart)
{
    if (clockStart)
        return Clock(*clockStart + seconds).toString("yyyy-MM-dd HH:mm:ss.zzz");
    return QString::number(seconds, 'f', 3) + " s";
}

}  // namespace molvane
