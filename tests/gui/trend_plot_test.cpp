// The trend plot's geometry and readout, checked on its layout, and the widget driven offscreen.
#include <gtest/gtest.h>

#include <cmath>

#include <QSignalSpy>
#include <QTest>

#include "document/qt/plot_axes.h"
#include "document/qt/trend_plot.h"
#include "gui_support.h"

namespace molvane {
namespace {

// A leak check: N2 at 28 rising, water at 18 falling, a reading every second.
TrendPlotData::Channel Channel(const char* name, std::vector<double> times, std::vector<double> values)
{
    // Wraps the readings in shared, read-only vectors. The plot reads them through Values()
    // without owning a copy.
    TrendPlotData::Channel channel;
    channel.name = name;
    channel.times = std::make_shared<const std::vector<double>>(std::move(times));
    channel.values = std::make_shared<const std::vector<double>>(std::move(values));
    return channel;
}

// Row i is time i seconds. N2 rises 1% a second from 1e-9, and water falls as 1e-7 / (1 + t/50).
// Both are multiplied by a ripple that climbs from 1.0 to 1 + 0.3·6/7 ≈ 1.257 and drops back every
// 7 rows.
TrendPlotData LeakCheck(std::size_t rows)
{
    TrendPlotData data;
    data.unit = "Torr";
    std::vector<double> times;
    std::vector<double> nitrogen;
    std::vector<double> water;
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i);
        times.push_back(t);
        // A sawtooth ripple, so that every pixel column has a low and a high.
        const double ripple = 1.0 + 0.3 * static_cast<double>(i % 7) / 7.0;
        nitrogen.push_back(1e-9 * (1.0 + t / 100.0) * ripple);
        water.push_back(1e-7 / (1.0 + t / 50.0) * ripple);
    }
    // The times are copied for the first channel and moved into the second, so both channels carry
    // equal times.
    data.channels.push_back(Channel("28", times, std::move(nitrogen)));
    data.channels.push_back(Channel("18", std::move(times), std::move(water)));
    return data;
}

TEST(TrendPlotLayout, AMillionReadingsDrawAsAFewPointsAPixelColumnInsideTheFrame)
{
    const TrendPlotData data = LeakCheck(1'000'000);
    const QRectF area(0, 0, 900, 500);
    const TrendPlotLayout layout = LayOutTrendPlot(area, data);
    ASSERT_TRUE(layout.frame);
    ASSERT_EQ(layout.lines.size(), 2u);
    for (const TrendPlotLayout::Line& line : layout.lines) {
        // Over a frame about 900 pixels wide, each line keeps at most four points per pixel column
        // plus four, yet more than one point per column.
        EXPECT_LE(line.points.size(), 4 * static_cast<int>(std::ceil(layout.frame->width())) + 4);
        EXPECT_GT(line.points.size(), static_cast<int>(layout.frame->width()));
        for (const QPointF& point : line.points) {
            // The 1e-6 tolerance absorbs floating-point rounding at the frame edges.
            EXPECT_GE(point.y(), layout.frame->top() - 1e-6);
            EXPECT_LE(point.y(), layout.frame->bottom() + 1e-6);
        }
    }
    // The highest reading of N2 is drawn at its height: the reduction keeps extremes.
    const double highest = *std::max_element(data.channels[0].Values().begin(), data.channels[0].Values().end());
    // Screen y grows downward, so the smallest y is the highest point drawn.
    double topmost = layout.frame->bottom();
    for (const QPointF& point : layout.lines[0].points)
        topmost = std::min(topmost, point.y());
    EXPECT_NEAR(topmost, layout.Y(highest), 1e-6);
    // A log axis in whole decades around the data.
    EXPECT_TRUE(layout.axis.log);
    // N2 starts at 1e-9 and water at 1e-7, with ripple 1.0 at row 0, so the axis must reach from
    // the first to the second.
    EXPECT_LE(layout.axis.bottom, 1e-9);
    EXPECT_GE(layout.axis.top, 1e-7);
}

TEST(TrendPlotLayout, HiddenChannelsThresholdsAndAWindow)
{
    TrendPlotData data = LeakCheck(1000);
    // The hidden water channel leaves the lines but stays in the legend, flagged hidden. The
    // threshold adds one line at its height. The window sets the first and last times.
    data.channels[1].visible = false;
    data.channels[0].threshold = 5e-9;
    data.window = std::make_pair(100.0, 200.0);
    const TrendPlotLayout layout = LayOutTrendPlot(QRectF(0, 0, 800, 400), data);
    ASSERT_TRUE(layout.frame);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].channel, 0);
    ASSERT_EQ(layout.legend.size(), 2u);
    EXPECT_FALSE(layout.legend[1].visible);
    ASSERT_EQ(layout.thresholds.size(), 1u);
    EXPECT_NEAR(layout.thresholds[0].second.y1(), layout.Y(5e-9), 1e-9);
    EXPECT_EQ(layout.firstTime, 100.0);
    EXPECT_EQ(layout.lastTime, 200.0);
    // The hidden channel's water, a hundred times higher, no longer sets the scale.
    EXPECT_LT(layout.axis.top, 1e-7);
}

TEST(TrendPlotLayout, TimeAxisInClockTimeOrFromTheStartAndEmptyAndTinyPlotsSaySo)
{
    // Without a clock start, the time is in seconds with three decimals. With one, the offset is
    // added and shown as a date and time to milliseconds.
    EXPECT_EQ(TimeText(90.25, std::nullopt), "90.250 s");
    const double march4th = 1709510400.0;  // 2024-03-04 00:00:00
    EXPECT_EQ(TimeText(14 * 3600 + 5 * 60 + 30.25, march4th), "2024-03-04 14:05:30.250");

    // An hour starting seven minutes past a whole hour, asking for about 6 ticks. The ticks land
    // on round ten-minute marks, and only the first carries the date line.
    const std::vector<AxisTick> clock = TimeTicks(0, 3600, march4th + 14 * 3600 + 7 * 60, 6);
    ASSERT_FALSE(clock.empty());
    EXPECT_EQ(clock.front().text, "2024-03-04\n14:10");  // round clock times, the date on the first
    EXPECT_EQ(clock[1].text, "14:20");
    // Ten minutes with no clock: the ticks are labelled in minutes, the second at 2 min.
    const std::vector<AxisTick> seconds = TimeTicks(0, 600, std::nullopt, 6);
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds[1].text, "2 min");

    TrendPlotData empty;
    // Empty data and an area of 40 by 30 each get a text instead of a plot.
    EXPECT_TRUE(LayOutTrendPlot(QRectF(0, 0, 600, 300), empty).emptyText);
    EXPECT_EQ(LayOutTrendPlot(QRectF(0, 0, 40, 30), LeakCheck(10)).emptyText->text, "Too small to show the trend");
}

TEST(TrendPlotLayout, TheReadoutGivesTheNearestReadingOfEachShownChannel)
{
    TrendPlotData data;
    data.channels.push_back(Channel("28", {0, 10, 20}, {1e-9, 2e-9, 3e-9}));
    data.channels.push_back(Channel("32", {0, 10, 20}, {5e-10, std::nan(""), 7e-10}));
    // At 11 s the nearest reading is the one at 10 s. Its NaN for 32 shows as "-". At 16 s the
    // nearest is 20 s. Past the end, the last reading is used, and a hidden channel is left out.
    EXPECT_EQ(CursorReadout(data, 11.0), "11.000 s   28: 2.00E-09   32: -");
    EXPECT_EQ(CursorReadout(data, 16.0), "16.000 s   28: 3.00E-09   32: 7.00E-10");
    data.channels[1].visible = false;
    EXPECT_EQ(CursorReadout(data, 100.0), "100.000 s   28: 3.00E-09");
}

TEST(TrendPlotWidget, LegendClicksHideChannelsDragsZoomAndHomeShowsAll)
{
    TrendPlot plot;
    plot.resize(800, 400);
    plot.SetData(LeakCheck(1000));
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    QSignalSpy channels(&plot, &TrendPlot::channelsChanged);
    QSignalSpy readout(&plot, &TrendPlot::cursorMoved);

    const TrendPlotLayout layout = plot.Layout();
    // A click on the legend box of channel 1 hides it and emits channelsChanged once.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, layout.legend[1].box.center().toPoint());
    EXPECT_FALSE(plot.Data().channels[1].visible);
    EXPECT_EQ(channels.count(), 1);

    const QRectF frame = *layout.frame;
    // A drag across the frame, from a quarter to half its width, sets the window to the times
    // under those x positions. The move emits a readout.
    const QPoint from(static_cast<int>(frame.left() + frame.width() * 0.25), static_cast<int>(frame.center().y()));
    const QPoint to(static_cast<int>(frame.left() + frame.width() * 0.5), from.y());
    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);
    ASSERT_TRUE(plot.Data().window);
    EXPECT_NEAR(plot.Data().window->first, layout.TimeAt(from.x()), 1e-6);
    EXPECT_NEAR(plot.Data().window->second, layout.TimeAt(to.x()), 1e-6);
    EXPECT_GE(readout.count(), 1);
    EXPECT_TRUE(readout.last().at(0).toString().contains("28: "));

    // Home clears the window. Both channels and a threshold are set before the screenshot, so it
    // shows them.
    QTest::keyClick(&plot, Qt::Key_Home);
    EXPECT_FALSE(plot.Data().window);
    plot.SetChannelVisible(1, true);
    plot.SetThreshold(0, 2e-9);
    testing::SaveScreenshot(plot, "trend-plot.png");
}

}  // namespace
}  // namespace molvane
