// The value axis every plot shares: its range, its steps, its ticks and their texts.
#include <gtest/gtest.h>

#include <cmath>

#include "document/qt/plot_axes.h"

namespace molvane {
namespace {

TEST(PlotAxes, ValueTextIsTheShortestThatReadsBack)
{
    const struct {
        double value;
        Notation notation;
        const char* text;
    } cases[] = {
        {0.0, Notation::Scientific, "0"},
        {1e-8, Notation::Scientific, "1E-08"},
        {1e4, Notation::Scientific, "1E+04"},
        {2e-9, Notation::Scientific, "2E-09"},
        {2.5e-10, Notation::Scientific, "2.5E-10"},
        {1.234e-7, Notation::Scientific, "1.23E-07"},
        {0.0, Notation::Plain, "0"},
        {100.0, Notation::Plain, "100"},
        {25.0, Notation::Plain, "25"},
        {12.5, Notation::Plain, "12.5"},
        {0.0001, Notation::Plain, "0.0001"},
        {0.0047, Notation::Plain, "0.0047"},
        {3 * 0.002, Notation::Plain, "0.006"},  // 0.006000000000000001 as a sum gives it
        {1.0 / 3.0, Notation::Plain, "0.333"},
    };
    for (const auto& [value, notation, text] : cases)
        EXPECT_EQ(ValueText(value, notation), text) << value;
}

TEST(PlotAxes, StepsAreRoundAndFew)
{
    const struct {
        double span;
        int most;
        double step;
    } values[] = {
        {98.4, 4, 25.0},  {57.4, 4, 20.0}, {5.9, 4, 2.0},     {0.2, 4, 0.05},
        {0.0047, 4, 0.002}, {7.8e-9, 4, 2e-9}, {10.0, 4, 2.5}, {100.0, 4, 25.0},
        {100.0, 1, 100.0}, {0.0, 4, 1.0},   {-3.0, 4, 1.0},
    };
    for (const auto& [span, most, step] : values)
        EXPECT_NEAR(RoundStep(span, most), step, step * 1e-12) << span << " in " << most;

    // Masses count in whole steps only: 1, 2, 5, 10, 20, 50...
    const struct {
        double least;
        int step;
    } masses[] = {{0.3, 1}, {1.0, 1}, {1.01, 2}, {3.2, 5}, {7.0, 10}, {45.0, 50}, {101.0, 200}};
    for (const auto& [least, step] : masses)
        EXPECT_EQ(WholeStep(least), step) << least;
}

TEST(PlotAxes, AnAxisHoldsItsValuesInDecadesOrUpToARoundStep)
{
    const ValueAxis log = FitValueAxis(3e-12, 7.8e-9, true);
    EXPECT_DOUBLE_EQ(log.bottom, 1e-13);  // a decade below the lowest's
    EXPECT_DOUBLE_EQ(log.top, 1e-8);
    EXPECT_DOUBLE_EQ(log.Fraction(1e-13), 0.0);
    EXPECT_NEAR(log.Fraction(1e-10), 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(log.Fraction(0.0), 0.0);
    EXPECT_DOUBLE_EQ(log.Fraction(1.0), 1.0);  // clamped

    const ValueAxis linear = FitValueAxis(0.0, 7.8e-9, false);
    EXPECT_DOUBLE_EQ(linear.bottom, 0.0);
    EXPECT_NEAR(linear.top, 8e-9, 1e-21);  // the highest reads against a labelled tick
    EXPECT_NEAR(linear.step, 2e-9, 1e-21);

    // Nothing to hold.
    EXPECT_EQ(FitValueAxis(0.0, 0.0, true).top, 1.0);
    EXPECT_EQ(FitValueAxis(0.0, std::nan(""), false).top, 1.0);
}

std::vector<QString> Texts(const std::vector<AxisTick>& ticks)
{
    std::vector<QString> texts;
    for (const AxisTick& tick : ticks)
        texts.push_back(tick.text);
    return texts;
}

TEST(PlotAxes, TicksThinFromTheTopWhereTheirLabelsWouldCrowd)
{
    const ValueAxis log = FitValueAxis(2e-13, 7.8e-9, true);
    EXPECT_EQ(Texts(ValueTicks(log, 600, 20)),
              (std::vector<QString>{"1E-14", "1E-13", "1E-12", "1E-11", "1E-10", "1E-09", "1E-08"}));
    // 20 pixels a decade: every second one, the top kept.
    EXPECT_EQ(Texts(ValueTicks(log, 120, 20)), (std::vector<QString>{"1E-14", "1E-12", "1E-10", "1E-08"}));

    EXPECT_EQ(Texts(ValueTicks(FitValueAxis(0.0, 7.8e-9, false), 400, 20)),
              (std::vector<QString>{"0", "2E-09", "4E-09", "6E-09", "8E-09"}));

    // A share in per cent reads plain.
    ValueAxis percent = FitValueAxis(0.0, 98.4, false);
    percent.notation = Notation::Plain;
    percent.suffix = "%";
    EXPECT_EQ(Texts(ValueTicks(percent, 400, 20)), (std::vector<QString>{"0%", "25%", "50%", "75%", "100%"}));

    // An axis made by hand, with no step of its own: round steps over its span.
    ValueAxis scans;
    scans.log = false;
    scans.bottom = 1.0;
    scans.top = 21.0;
    std::vector<double> values;
    for (const AxisTick& tick : ValueTicks(scans, 800, 20))
        values.push_back(tick.value);
    EXPECT_EQ(values, (std::vector<double>{1, 6, 11, 16, 21}));
}

}  // namespace
}  // namespace molvane
