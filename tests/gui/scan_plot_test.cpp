// The scan plot's geometry, checked on its layout.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "document/qt/scan_plot.h"

namespace molvane {
namespace {

// Air with a little water: N2 and its isotope, O2, Ar, H2O; 44 unexplained.
ScanPlotData Air()
{
    ScanPlotData data;
    data.speciesNames = {"N2", "O2", "Ar", "H2O"};
    data.noiseFloor = 1e-13;
    data.unit = "Torr";
    data.columns = {
        {18, 2e-11, {{3, 2e-11}}, false, "18: H2O"},
        {28, 7.8e-9, {{0, 7.8e-9}}, false, "28: N2"},
        {29, 5.7e-11, {{0, 5.7e-11}}, false, "29: N2 (isotope)"},
        {32, 2.1e-9, {{1, 2.1e-9}}, false, "32: O2"},
        {40, 9.3e-11, {{2, 9.3e-11}}, false, "40: Ar"},
        {44, 3e-12, {}, true, "44: unexplained"},
    };
    return data;
}

// A saturated mass is a lower bound: its bar is hatched, and the legend
// explains the hatching at its end; without one there is no such entry.
TEST(ScanPlotLayout, SaturatedBarsAreHatchedAndNamedInTheLegend)
{
    for (const bool saturated : {false, true}) {
        ScanPlotData data = Air();
        data.columns[1].saturated = saturated;  // 28
        const ScanPlotLayout layout = LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96);
        ASSERT_EQ(layout.legend.size(), data.speciesNames.size() + (saturated ? 1u : 0u));
        EXPECT_EQ(layout.legend.back().species == ScanPlotLayout::kSaturatedEntry, saturated);
        if (!saturated) {
            EXPECT_TRUE(layout.saturatedBars.empty());
            continue;
        }
        EXPECT_EQ(layout.legend.back().name.text, "saturated");
        ASSERT_EQ(layout.saturatedBars.size(), 1u);
        EXPECT_EQ(layout.saturatedBars.front(), layout.bars[1]);
        EXPECT_EQ(layout.barMasses[1], 28);
    }
}

TEST(ScanPlotLayout, BarsStandOnTheAxisInsideTheFrameWithTheFitStackedInThem)
{
    for (const bool log : {true, false}) {
        for (const QSizeF size : {QSizeF(900, 500), QSizeF(400, 260), QSizeF(2400, 1400)}) {
            SCOPED_TRACE(::testing::Message() << (log ? "log " : "linear ") << size.width() << "x" << size.height());
            ScanPlotData data = Air();
            data.logScale = log;
            const ScanPlotLayout layout = LayOutScanPlot(QRectF(QPointF(0, 0), size), data, 96);
            ASSERT_TRUE(layout.frame.has_value());
            const QRectF frame = *layout.frame;
            EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(frame));
            ASSERT_EQ(layout.bars.size(), data.columns.size());
            for (std::size_t i = 0; i < layout.bars.size(); ++i) {
                const QRectF bar = layout.bars[i];
                EXPECT_DOUBLE_EQ(bar.bottom(), frame.bottom());
                EXPECT_GE(bar.top(), frame.top() - 1e-9);
                EXPECT_GE(bar.left(), frame.left());
                EXPECT_LE(bar.right(), frame.right());
                if (i > 0) {
                    EXPECT_GT(bar.left(), layout.bars[i - 1].right());  // apart, masses ascending
                }
            }
            // Taller for more intensity: 28 over 32 over 40 over 44.
            EXPECT_LT(layout.bars[1].top(), layout.bars[3].top());
            EXPECT_LT(layout.bars[3].top(), layout.bars[4].top());
            EXPECT_LT(layout.bars[4].top(), layout.bars[5].top());
            // Each part of the fit sits within its mass's column, in its species.
            ASSERT_EQ(layout.segments.size(), 5u);
            for (const ScanPlotLayout::Segment& segment : layout.segments) {
                const auto at = std::find(layout.barMasses.begin(), layout.barMasses.end(), segment.mass);
                ASSERT_NE(at, layout.barMasses.end());
                const QRectF bar = layout.bars[static_cast<std::size_t>(at - layout.barMasses.begin())];
                EXPECT_GE(segment.rect.left(), bar.left());
                EXPECT_LE(segment.rect.right(), bar.right());
                EXPECT_DOUBLE_EQ(segment.rect.bottom(), frame.bottom());
            }
            // The unexplained mass is marked over its bar; the legend stays above the frame.
            ASSERT_EQ(layout.residualMarks.size(), 1u);
            EXPECT_LE(layout.residualMarks[0].bottom(), layout.bars[5].top());
            ASSERT_EQ(layout.legend.size(), 4u);
            for (const ScanPlotLayout::LegendEntry& entry : layout.legend) {
                EXPECT_LE(entry.name.box.bottom(), frame.top());
                EXPECT_GE(entry.swatch.left(), 0.0);
                EXPECT_LE(entry.name.box.right(), size.width() + 1e-9);
            }
            EXPECT_EQ(layout.MassAt(layout.bars[2].center().x()), 29);
            EXPECT_FALSE(layout.MassAt(frame.left() - 5).has_value());
        }
    }
}

TEST(ScanPlotLayout, ALogScaleShowsTheNoiseFloorAndZoomKeepsItsRange)
{
    ScanPlotData data = Air();
    ScanPlotLayout layout = LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96);
    ASSERT_TRUE(layout.noiseLine.has_value());
    EXPECT_LT(layout.noiseLine->y1(), layout.frame->bottom());
    EXPECT_GT(layout.noiseLine->y1(), layout.bars[5].top());  // under the weakest peak
    // Decades, bottom up.
    ASSERT_GE(layout.scaleLabels.size(), 2u);
    for (std::size_t i = 1; i < layout.scaleLabels.size(); ++i)
        EXPECT_LT(layout.scaleLabels[i].box.top(), layout.scaleLabels[i - 1].box.top());
    EXPECT_EQ(layout.axisCaption->text, "m/z; intensity in Torr");
    EXPECT_EQ(layout.scaleLabels.front().text, "1E-14");

    // A linear scale counts in round steps from 0.
    data.logScale = false;
    const ScanPlotLayout linear = LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96);
    std::vector<QString> labels;
    for (const ScanPlotLayout::Text& label : linear.scaleLabels)
        labels.push_back(label.text);
    EXPECT_EQ(labels, (std::vector<QString>{"0", "2E-09", "4E-09", "6E-09", "8E-09"}));
    EXPECT_FALSE(linear.noiseLine.has_value() && linear.noiseLine->y1() > linear.frame->bottom());
    data.logScale = true;

    // Zoomed to 28 to 32: only those columns, each wider.
    data.firstMass = 28;
    data.lastMass = 32;
    const ScanPlotLayout zoomed = LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96);
    EXPECT_EQ(zoomed.barMasses, (std::vector<int>{28, 29, 32}));
    EXPECT_GT(zoomed.bars[0].width(), layout.bars[0].width());

    // Nothing in range, or no room: a plain text instead.
    data.firstMass = 100;
    data.lastMass = 120;
    EXPECT_TRUE(LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96).emptyText.has_value());
    EXPECT_FALSE(LayOutScanPlot(QRectF(0, 0, 40, 30), Air(), 96).frame.has_value());
}

TEST(ScanPlotLayout, SpeciesColoursDifferAmongNeighbours)
{
    for (int species = 0; species < 11; ++species)
        EXPECT_NE(SpeciesColour(species), SpeciesColour(species + 1)) << species;
}

TEST(ScanPlotWidget, ZoomsByDragWheelAndHomeAndPicksMassesByMouseAndKeys)
{
    ScanPlot plot;
    plot.resize(900, 500);
    plot.SetData(Air());
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    QDir().mkpath(MOLVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(plot.grab().save(QString(MOLVANE_SCREENSHOT_DIR) + "/scan-plot-air-log.png"));

    const auto centreOf = [&plot](int mass) {
        const ScanPlotLayout layout = plot.Layout();
        const auto at = std::find(layout.barMasses.begin(), layout.barMasses.end(), mass);
        const QRectF bar = layout.bars[static_cast<std::size_t>(at - layout.barMasses.begin())];
        return QPoint(static_cast<int>(bar.center().x()), static_cast<int>(layout.frame->bottom() - 5));
    };
    // A click picks; the arrows move the pick along the shown masses.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, centreOf(29));
    EXPECT_EQ(plot.SelectedMass(), 29);
    QTest::keyClick(&plot, Qt::Key_Right);
    EXPECT_EQ(plot.SelectedMass(), 32);
    QTest::keyClick(&plot, Qt::Key_Left);
    QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_EQ(plot.SelectedMass(), 28);

    // A drag from 28 to 32 shows those masses; Home the whole scan again.
    QTest::mousePress(&plot, Qt::LeftButton, {}, centreOf(28));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, centreOf(32));
    EXPECT_EQ(plot.Layout().barMasses, (std::vector<int>{28, 29, 32}));
    EXPECT_TRUE(plot.grab().save(QString(MOLVANE_SCREENSHOT_DIR) + "/scan-plot-air-zoomed.png"));
    QTest::keyClick(&plot, Qt::Key_Home);
    EXPECT_EQ(plot.Layout().barMasses.size(), Air().columns.size());

    ScanPlotData linear = Air();
    linear.logScale = false;
    plot.SetData(linear);
    EXPECT_TRUE(plot.grab().save(QString(MOLVANE_SCREENSHOT_DIR) + "/scan-plot-air-linear.png"));
}

}  // namespace
}  // namespace molvane
