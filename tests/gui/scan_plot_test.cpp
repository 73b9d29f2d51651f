// The scan plot's geometry, checked on its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include <QDir>
#include <QTest>

#include "document/qt/scan_model.h"
#include "document/qt/scan_plot.h"
#include "document/qt/shared_element_table.h"
#include "gui_support.h"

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
        EXPECT_NE(PlotEntryColour(species), PlotEntryColour(species + 1)) << species;
}

std::vector<QString> LegendTexts(const ScanPlotLayout& layout)
{
    std::vector<QString> texts;
    for (const ScanPlotLayout::LegendEntry& entry : layout.legend)
        texts.push_back(entry.name.text);
    return texts;
}

// Air with a mass on argon's flank (39) and N2's fragment at 14, which the
// file does not give: the fit there is a prediction.
ScanPlotData AirWithFlankAndGap()
{
    ScanPlotData data = Air();
    data.columns.insert(data.columns.begin(), {14, 0.0, {{0, 6e-10}}, false, "14: not measured"});
    data.columns[0].read = false;
    ScanPlotData::Column flank{39, 8e-12, {}, false, "39: on 40's flank"};
    flank.flankOf = 40;
    data.columns.insert(data.columns.end() - 2, flank);
    return data;
}

// How a bar is drawn says what it is: a flank is outlined, apart from the
// peaks; the fit where the file gives no value is a prediction; each has
// its line in the legend, after the species and before "saturated".
TEST(ScanPlotLayout, FlanksAndPredictionsAreDrawnApartAndExplainedInTheLegend)
{
    const struct {
        bool flank;
        bool gap;
        bool saturated;
        std::vector<QString> tail;  // the legend after the species
    } cases[] = {
        {false, false, false, {}},
        {true, false, false, {"flank of a neighbour"}},
        {false, true, false, {"predicted (not measured)"}},
        {true, true, false, {"flank of a neighbour", "predicted (not measured)"}},
        {true, true, true, {"flank of a neighbour", "predicted (not measured)", "saturated"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flank " << c.flank << ", gap " << c.gap << ", saturated " << c.saturated);
        ScanPlotData data = AirWithFlankAndGap();
        const auto column = [&data](int mass) {
            return std::find_if(data.columns.begin(), data.columns.end(),
                                [mass](const ScanPlotData::Column& each) { return each.mass == mass; });
        };
        if (!c.flank)
            column(39)->flankOf.reset();
        if (!c.gap)
            column(14)->read = true;
        column(28)->saturated = c.saturated;
        const ScanPlotLayout layout = LayOutScanPlot(QRectF(0, 0, 900, 500), data, 96);
        std::vector<QString> names = LegendTexts(layout);
        ASSERT_GE(names.size(), data.speciesNames.size());
        EXPECT_EQ(std::vector<QString>(names.begin(), names.begin() + 4), data.speciesNames);
        EXPECT_EQ(std::vector<QString>(names.begin() + 4, names.end()), c.tail);
        const auto bar = [&layout](int mass) {
            const auto at = std::find(layout.barMasses.begin(), layout.barMasses.end(), mass);
            return layout.bars[static_cast<std::size_t>(at - layout.barMasses.begin())];
        };
        EXPECT_EQ(layout.flankBars, c.flank ? std::vector<QRectF>{bar(39)} : std::vector<QRectF>{});
        EXPECT_EQ(layout.saturatedBars, c.saturated ? std::vector<QRectF>{bar(28)} : std::vector<QRectF>{});
        // Only the fit at the unread mass is a prediction; it stands on the axis as any other.
        int predicted = 0;
        for (const ScanPlotLayout::Segment& segment : layout.segments) {
            EXPECT_EQ(segment.predicted, c.gap && segment.mass == 14) << segment.mass;
            predicted += segment.predicted ? 1 : 0;
            if (segment.mass == 14) {
                EXPECT_DOUBLE_EQ(segment.rect.bottom(), layout.frame->bottom());
            }
        }
        EXPECT_EQ(predicted, c.gap ? 1 : 0);
    }
}

// Past the palette's twelve, every entry keeps a look of its own: its hue,
// and a pattern over it that the first twelve do not carry; the legend of
// many entries stays whole above the frame, one line apart from another.
TEST(ScanPlotLayout, EntriesPastTwelveKeepALookOfTheirOwn)
{
    std::set<std::tuple<QRgb, int>> looks;
    for (int species = 0; species < 40; ++species) {
        const QColor colour = PlotEntryColour(species);
        EXPECT_TRUE(looks.emplace(colour.rgb(), static_cast<int>(SpeciesPattern(species))).second) << species;
        EXPECT_EQ(SpeciesPattern(species) == Qt::SolidPattern, species < 12) << species;
        // Never the grey of the bars: saturated enough to read as a colour.
        EXPECT_GT(colour.hsvSaturation(), 60) << species;
        if (species > 0) {
            // Neighbours in a stack differ clearly in colour.
            const QColor before = PlotEntryColour(species - 1);
            const int distance = std::abs(colour.red() - before.red()) + std::abs(colour.green() - before.green()) +
                                 std::abs(colour.blue() - before.blue());
            EXPECT_GT(distance, 90) << species;
        }
    }

    ScanPlotData data = AirWithFlankAndGap();
    data.speciesNames.clear();
    for (int species = 0; species < 20; ++species)
        data.speciesNames.push_back(species < 4 ? Air().speciesNames[static_cast<std::size_t>(species)]
                                                : QString("C%1H%2+").arg(species).arg(2 * species + 1));
    // Species 12 to 19 in the stack at 44, over the unexplained residual.
    for (int species = 12; species < 20; ++species)
        data.columns.back().parts.push_back({species, 2e-13 * (20 - species)});
    for (const QSizeF size : {QSizeF(900, 500), QSizeF(500, 400)}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        const ScanPlotLayout layout = LayOutScanPlot(QRectF(QPointF(0, 0), size), data, 96);
        ASSERT_TRUE(layout.frame);
        ASSERT_EQ(layout.legend.size(), 22u);
        EXPECT_GT(layout.frame->height(), size.height() * 0.4) << "the legend leaves the plot its room";
        for (std::size_t i = 0; i < layout.legend.size(); ++i) {
            const ScanPlotLayout::LegendEntry& entry = layout.legend[i];
            EXPECT_EQ(entry.species, i < 20 ? static_cast<int>(i) : -2 - static_cast<int>(i - 20));
            EXPECT_TRUE(layout.area.contains(entry.swatch.united(entry.name.box))) << i;
            EXPECT_LE(entry.name.box.bottom(), layout.frame->top()) << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(entry.name.box.intersects(layout.legend[j].name.box)) << i << " and " << j;
        }
        int stacked = 0;
        for (const ScanPlotLayout::Segment& segment : layout.segments)
            stacked += segment.mass == 44 ? 1 : 0;
        EXPECT_EQ(stacked, 8);
        ScanPlot plot;
        plot.resize(size.toSize());
        plot.SetData(data);
        testing::SaveScreenshot(plot, QString("scan-plot-many-species-%1.png").arg(size.width()));
    }
}

// A scan read and explained as the Scan window does: an analog scan, ten
// points an amu, of air in a chamber. Argon's peak is broad, so that 39
// reads on its rising side with no peak of its own, and the file holds no
// points from 13.4 to 14.6: the fragment N2 leaves at 14 is not measured.
std::string AnalogAirScan()
{
    const struct {
        double mass;
        double height;
        double width;  // the standard deviation, in amu
    } peaks[] = {
        {16, 2.2e-10, 0.15}, {28, 7.8e-9, 0.15}, {29, 5.7e-11, 0.15}, {32, 2.1e-9, 0.15},
        {34, 8.6e-12, 0.15}, {36, 3.1e-12, 0.15}, {40, 9.3e-10, 0.45},
    };
    std::string text = "Mass [amu],Ion Current [A]\n";
    for (int tenth = 10; tenth <= 500; ++tenth) {
        const double mass = tenth / 10.0;
        if (mass > 13.35 && mass < 14.65)
            continue;
        double value = 2e-14 * (1.0 + 0.05 * (tenth * 37 % 11));
        for (const auto& peak : peaks)
            value += peak.height * std::exp(-0.5 * std::pow((mass - peak.mass) / peak.width, 2));
        char line[64];
        std::snprintf(line, sizeof line, "%.1f,%.4e\n", mass, value);
        text += line;
    }
    return text;
}

class ScanPlotOfADocument : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.SelectSymbols({"H", "C", "N", "O", "Ar"})); }

    // The plot of path as the Scan window shows it, in a widget of its own.
    ScanPlotData Open(const std::string& path)
    {
        doc.Open(path);
        doc.WaitForWork();
        EXPECT_TRUE(doc.Explanation().has_value()) << path;
        return ScanPlotDataOf(doc, true);
    }

    ScriptedPlatformServices services;
    ElementTable table{services};
    SharedElementTable elements{table, services};
    CScanDoc doc{elements, services};
    testing::TemporaryFolder folder;
};

const ScanPlotData::Column& ColumnAt(const ScanPlotData& data, int mass)
{
    const auto at = std::find_if(data.columns.begin(), data.columns.end(),
                                 [mass](const ScanPlotData::Column& each) { return each.mass == mass; });
    EXPECT_NE(at, data.columns.end()) << mass;
    return *at;
}

TEST_F(ScanPlotOfADocument, AFlankAndAnUnreadFragmentAreMarkedFromTheExplanation)
{
    const std::string path = folder / "analog-air.csv";
    testing::WriteBytes(path, AnalogAirScan());
    const ScanPlotData data = Open(path);
    ASSERT_TRUE(doc.Explanation());
    ASSERT_FALSE(doc.Explanation()->flanks.empty());
    for (const ScanPlotData::Column& column : data.columns) {
        // Marked where the explanation marks it, and only there.
        const auto flank = std::find_if(doc.Explanation()->flanks.begin(), doc.Explanation()->flanks.end(),
                                        [&column](const ExplainedFlank& f) { return f.mass == column.mass; });
        EXPECT_EQ(column.flankOf.has_value(), flank != doc.Explanation()->flanks.end()) << column.mass;
        EXPECT_EQ(column.read, doc.Spectrum().Reported(column.mass)) << column.mass;
    }
    const ScanPlotData::Column& on = ColumnAt(data, 39);
    EXPECT_EQ(on.flankOf, 40);
    EXPECT_TRUE(on.note.contains("\nOn the flank of the peak at 40: no peak of its own")) << on.note.toStdString();
    const ScanPlotData::Column& unread = ColumnAt(data, 14);
    EXPECT_FALSE(unread.read);
    ASSERT_FALSE(unread.parts.empty()) << "N2 leaves N+ at 14";
    EXPECT_TRUE(unread.note.startsWith("14: not measured, ")) << unread.note.toStdString();
    EXPECT_TRUE(unread.note.contains("\nPredicted: the file gives no value at this mass")) << unread.note.toStdString();

    ScanPlot plot;
    plot.resize(900, 500);
    plot.SetData(data);
    const ScanPlotLayout layout = plot.Layout();
    const std::vector<QString> names = LegendTexts(layout);
    EXPECT_EQ(std::vector<QString>(names.end() - 2, names.end()),
              (std::vector<QString>{"flank of a neighbour", "predicted (not measured)"}));
    for (const ScanPlotLayout::Segment& segment : layout.segments)
        EXPECT_EQ(segment.predicted, segment.mass == 14) << segment.mass;
    testing::SaveScreenshot(plot, "scan-plot-flank-and-prediction.png");
}

// The real scans: test.sac's argon reads past the range, with 39 on its
// rising side; airdemo.sac stays within its range.
TEST_F(ScanPlotOfADocument, RealScansShowTheirFlanksAndSaturatedPeaks)
{
    const struct {
        const char* file;
        std::vector<int> flanks;
        std::vector<int> saturated;
    } cases[] = {
        {"quadstar-sac/test.sac", {39}, {0, 40}},
        {"quadstar-sac/airdemo.sac", {}, {}},
        {"srs-ascii/rga-massscan-test.txt", {}, {}},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(MOLVANE_REAL_SCANS_DIR) + "/" + c.file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "no " << path;
            continue;
        }
        const ScanPlotData data = Open(path);
        std::vector<int> flanks;
        std::vector<int> saturated;
        for (const ScanPlotData::Column& column : data.columns) {
            if (column.flankOf)
                flanks.push_back(column.mass);
            if (column.saturated)
                saturated.push_back(column.mass);
        }
        EXPECT_EQ(flanks, c.flanks) << c.file;
        EXPECT_EQ(saturated, c.saturated) << c.file;
        ScanPlot plot;
        plot.resize(900, 500);
        plot.SetData(data);
        const ScanPlotLayout layout = plot.Layout();
        EXPECT_EQ(layout.flankBars.size(), c.flanks.size()) << c.file;
        EXPECT_EQ(layout.saturatedBars.size(), c.saturated.size()) << c.file;
        testing::SaveScreenshot(plot, QString("scan-plot-real-%1.png").arg(QFileInfo(c.file).baseName()));
    }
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
