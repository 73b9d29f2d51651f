#include "document/qt/plot_axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QPainter>

namespace molvane {

namespace {

// About as many steps as a reader takes in at a glance on a linear axis.
constexpr int kLinearSteps = 4;

// The clock time of seconds since 1970 on the file's own clock, which names no zone.
QDateTime Clock(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

}  // namespace

void PaintText(QPainter& painter, const PlotText& text)
{
    if (text.baseline) {
        painter.drawText(*text.baseline, text.text);
        return;
    }
    painter.drawText(text.box, static_cast<int>(text.align) | Qt::TextDontClip | Qt::TextSingleLine, text.text);
}

QImage PlotReferenceDevice(int dpi)
{
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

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
    // The top on a step, so that the highest value reads against a labelled tick.
    const double span = anyHigh ? highest : 1.0;
    axis.bottom = 0.0;
    axis.step = RoundStep(span, kLinearSteps);
    axis.top = std::max(1.0, std::ceil(span / axis.step - 1e-9)) * axis.step;
    return axis;
}

double RoundStep(double span, int most)
{
    most = std::max(1, most);
    if (!(span > 0.0) || !std::isfinite(span))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(span / most)));
    // span / most lies between power and ten times power, so ten always does.
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
        if (span / (mantissa * power) <= most * (1.0 + 1e-9))
            return mantissa * power;
    }
    return 10.0 * power;
}

int WholeStep(double least)
{
    constexpr int kLargest = 500'000'000;
    for (int decade = 1; decade <= kLargest / 5; decade *= 10) {
        for (const int factor : {1, 2, 5}) {
            if (factor * decade >= least)
                return factor * decade;
        }
    }
    return kLargest;
}

QString ValueText(double value, Notation notation)
{
    if (value == 0.0 || !std::isfinite(value))
        return QString::number(value);
    // As few digits as the value needs: a plain number as many decimals as
    // bring its third significant digit, a scientific one up to two.
    const int decimals = notation == Notation::Plain
                             ? std::clamp(2 - static_cast<int>(std::floor(std::log10(std::abs(value)))), 0, 12)
                             : 2;
    const char format = notation == Notation::Plain ? 'f' : 'E';
    for (int digits = 0; digits < decimals; ++digits) {
        const QString text = QString::number(value, format, digits);
        if (std::abs(text.toDouble() - value) <= 1e-9 * std::abs(value))
            return text;
    }
    return QString::number(value, format, decimals);
}

std::vector<AxisTick> ValueTicks(const ValueAxis& axis, double length, double lineHeight)
{
    std::vector<double> values;
    if (!std::isfinite(axis.bottom) || !std::isfinite(axis.top))
        return {};
    if (axis.log) {
        const int first = static_cast<int>(std::lround(std::log10(axis.bottom)));
        const int last = static_cast<int>(std::lround(std::log10(axis.top)));
        for (int decade = first; decade <= last; ++decade)
            values.push_back(std::pow(10.0, decade));
    } else {
        const double step = axis.step > 0.0 ? axis.step : RoundStep(axis.top - axis.bottom, kLinearSteps);
        for (int i = 0; axis.bottom + i * step <= axis.top + 1e-9 * std::max(std::abs(axis.top), step); ++i)
            values.push_back(axis.bottom + i * step);
    }
    std::vector<AxisTick> ticks;
    if (values.empty())
        return ticks;
    const double spacing =
        values.size() > 1 ? length * (axis.Fraction(values[1]) - axis.Fraction(values[0])) : length;
    const std::size_t every =
        spacing > 0.0 ? std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(lineHeight * 1.5 / spacing))) : 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if ((values.size() - 1 - i) % every == 0)
            ticks.push_back({values[i], ValueText(values[i], axis.notation) + axis.suffix});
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

QColor PlotEntryColour(int entry)
{
    // Hues far apart around the wheel and at two lightnesses, so that
    // neighbours in a stack differ; no grey, which the measured bars are.
    static const std::array<QColor, kPlotPaletteSize> colours{
        QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(214, 39, 40),
        QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(0, 0, 128),
        QColor(188, 189, 34),  QColor(23, 190, 207), QColor(174, 199, 232), QColor(255, 187, 120),
    };
    entry = std::max(0, entry);
    if (entry < kPlotPaletteSize)
        return colours[static_cast<std::size_t>(entry)];
    // Then hues a golden angle apart, which never meet however many there
    // are, dark and light in turn; saturated enough never to pass for grey.
    const int past = entry - kPlotPaletteSize;
    const double hue = std::fmod(20.0 + past * 137.507764, 360.0);
    return QColor::fromHsvF(static_cast<float>(hue / 360.0), 0.8f, past % 2 == 0 ? 0.6f : 0.9f);
}

}  // namespace molvane
