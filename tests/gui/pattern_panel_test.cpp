// The stick spectrum of one result: its layout checked as geometry, its
// painting and exports read back from pixels and SVG text, printing through
// the panel's buttons, with scripted file and print dialogs.
#include <sys/stat.h>

#include <cmath>

#include <QCheckBox>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSvgRenderer>

#include "gui_support.h"
#include "printed_pdf.h"
#include "shell/pattern_panel.h"

namespace molvane::testing {
namespace {

using Layout = PatternPlotLayout;

// Carbon dioxide's pattern: four sticks at 44 to 47, from 98.4% down to 0.0047%, which is too
// small to give a visible height and so tests the one-line-wide sliver. Many tests rely on this
// spread.
PatternPlotData Co2(bool withMeasured = false)
{
    PatternPlotData data;
    data.title = "CO2";
    data.subtitle = "Match 99.96%";
    data.sticks = {{44, 98.4}, {45, 1.2}, {46, 0.4}, {47, 0.0047}};
    // The measured values add 43, a mass with no stick, so the layout has to give it a slot of its
    // own. The measured 45 of 1.26% stands a little above its stick's 1.2%.
    if (withMeasured)
        data.measured = {{43, 0.05}, {44, 98.4}, {45, 1.26}, {46, 0.37}, {47, 0.006}};
    return data;
}

// Three sticks at 70, 72 and 74 with gaps at 71 and 73. These give the even-spacing and empty-slot
// checks their numbers.
PatternPlotData Cl2(bool withMeasured = false)
{
    PatternPlotData data;
    data.title = "Cl2";
    data.subtitle = "Match 99.12%";
    data.sticks = {{70, 57.4}, {72, 36.7}, {74, 5.9}};
    // The measured 71 has no stick, so its mark gets a slot of its own halfway between 70 and 72.
    // The measured 72 (38.1%) lies above its stick and 74 (5.2%) below, which exercises both sides
    // of a mark.
    if (withMeasured)
        data.measured = {{70, 57.4}, {71, 0.4}, {72, 38.1}, {74, 5.2}};
    return data;
}

// No subtitle and no measured values. The 0.2% stick at 30 is the one the log-scale tests watch
// rise from a sliver on the linear scale.
PatternPlotData Co()
{
    PatternPlotData data;
    data.title = "CO";
    data.sticks = {{28, 98.7}, {29, 1.1}, {30, 0.2}};
    return data;
}

// Sixty sticks, one of them far above the rest.
PatternPlotData ManyMasses()
{
    PatternPlotData data;
    data.title = "Wide";
    // Masses 100 to 159. Each stick but 130 gets 1.0 + (mass % 7) * 0.3, which gives values from
    // 1.0 to 2.8; for example 101 % 7 = 3 gives 1.9. At 40.0, 130 is the share and mass label that
    // must survive any thinning.
    for (int mass = 100; mass < 160; ++mass)
        data.sticks.push_back({mass, mass == 130 ? 40.0 : 1.0 + (mass % 7) * 0.3});
    return data;
}

// A heavy molecule: a narrow peak at one end of three hundred slots, four-digit masses.
PatternPlotData Heavy()
{
    PatternPlotData data;
    data.title = "C60H122";
    data.subtitle = "Match 12.5%";
    // A Gaussian of height 30 centred on 860, 308 masses wide. Past roughly mass 1024, ((mass -
    // 860) / 6)^2 exceeds about 745 and std::exp underflows to 0.0. Those sticks are then dropped
    // like other zero shares, but their slots remain, so the axis runs out to four-digit masses
    // such as 1150.
    for (int mass = 842; mass < 1150; ++mass)
        data.sticks.push_back({mass, 30.0 * std::exp(-std::pow((mass - 860) / 6.0, 2))});
    // Two measured points near the peak keep a legend and marks in this crowded plot: 850 sits
    // where the stick is small, and 861 sits on the top.
    data.measured = {{850, 3.0}, {861, 30.0}};
    return data;
}

PatternPlotData LongTitle()
{
    // Co2's sticks under a title and subtitle too long for small areas. A single measured value is
    // enough to bring in the legend, which then competes for header room.
    PatternPlotData data = Co2();
    data.title = "C12H22O11Na2K3Cl4Br2";
    data.subtitle = "Match 43.21% with a long remark";
    data.measured = {{44, 90.0}};
    return data;
}

// A broken share far above 100%, beyond the highest decade a log scale shows.
PatternPlotData Overflowing()
{
    PatternPlotData data;
    data.title = "X";
    // With a log scale, a share of 1e20 lies far above the 100% top decade. The layout must still
    // keep its bar inside the frame.
    data.sticks = {{10, 1e20}, {11, 5.0}};
    data.logScale = true;
    return data;
}

// Takes the data by value, so the caller's copy keeps its own scale setting.
PatternPlotData Logarithmic(PatternPlotData data)
{
    data.logScale = true;
    return data;
}

PatternPlotData NoResults()
{
    // Keeps Co2's sticks and measured values but clears the title. As
    // NothingToShowLaysOutOnlyTheText expects, the empty text then replaces the whole plot, even
    // though values exist.
    PatternPlotData data = Co2(true);
    data.title.clear();
    data.emptyText = "No results yet";
    return data;
}

// Lays out over an area whose top-left corner is the origin, so layout coordinates equal pixel
// coordinates in the size given. A dpi of 96 is the default.
Layout LayOut(const PatternPlotData& data, QSize size, int dpi = 96)
{
    return LayOutPatternPlot(QRectF(QPointF(0, 0), QSizeF(size)), data, dpi);
}

// Finds the bar for a mass. If the mass is missing, the failure message names it.
const Layout::Bar& BarOf(const Layout& layout, int mass)
{
    const auto bar = std::find_if(layout.bars.begin(), layout.bars.end(),
                                  [&](const Layout::Bar& each) { return each.mass == mass; });
    EXPECT_NE(bar, layout.bars.end()) << mass;
    return *bar;
}

// Finds the measured mark for a mass, in the same way as BarOf.
const Layout::Mark& MarkOf(const Layout& layout, int mass)
{
    const auto mark = std::find_if(layout.marks.begin(), layout.marks.end(),
                                   [&](const Layout::Mark& each) { return each.mass == mass; });
    EXPECT_NE(mark, layout.marks.end()) << mass;
    return *mark;
}

// Keeps the layout's own order, and several tests compare against it. For example, mass labels
// list the largest stick's mass first ("44", then "43", "45", ...).
std::vector<QString> TextsOf(const std::vector<Layout::MassText>& labels)
{
    std::vector<QString> texts;
    for (const Layout::MassText& label : labels)
        texts.push_back(label.text.text);
    return texts;
}

// Skips ticks that have no label. The order is from the bottom of the scale to the top, so front()
// is the lowest label and back() is the highest.
std::vector<QString> ScaleLabels(const Layout& layout)
{
    std::vector<QString> texts;
    for (const Layout::ScaleTick& tick : layout.scaleTicks) {
        if (tick.label)
            texts.push_back(tick.label->text);
    }
    return texts;
}

// Every piece of text of a layout, named for the messages.
std::vector<std::pair<std::string, Layout::Text>> AllTexts(const Layout& layout)
{
    // Collects each optional header text that is present (testing an optional for a value), then
    // both legend texts, every labelled tick, every share and every mass label. The overlap test
    // compares each pair in this list, so any new text in the layout needs adding here to be
    // covered.
    std::vector<std::pair<std::string, Layout::Text>> texts;
    for (const auto& [name, text] : {std::pair{"title", &layout.title}, {"subtitle", &layout.subtitle},
                                     {"empty text", &layout.emptyText}, {"axis caption", &layout.axisCaption}}) {
        if (*text)
            texts.emplace_back(name, **text);
    }
    if (layout.legend) {
        texts.emplace_back("legend", layout.legend->pattern);
        texts.emplace_back("legend", layout.legend->measured);
    }
    for (const Layout::ScaleTick& tick : layout.scaleTicks) {
        if (tick.label)
            texts.emplace_back("scale", *tick.label);
    }
    for (const Layout::MassText& label : layout.percents)
        texts.emplace_back("percent of " + std::to_string(label.mass), label.text);
    for (const Layout::MassText& label : layout.massLabels)
        texts.emplace_back("mass", label.text);
    return texts;
}

// Inside, allowing for the rounding of the sums that place a box.
bool Inside(const QRectF& box, const QRectF& area)
{
    // Placement sums in double can land a box edge on an area edge give or take a rounding error.
    // One millionth of a pixel absorbs that without hiding a real overhang.
    constexpr double slack = 1e-6;
    return box.left() >= area.left() - slack && box.right() <= area.right() + slack &&
           box.top() >= area.top() - slack && box.bottom() <= area.bottom() + slack;
}

// A tick or grid line may run from right to left or from bottom to top. Normalising turns a
// negative width or height into a proper box before the containment check.
bool Inside(const QLineF& line, const QRectF& area)
{
    return Inside(QRectF(line.p1(), line.p2()).normalized(), area);
}

std::string Describe(const QRectF& box)
{
    // Used only in failure messages, to print a box's corners.
    return "(" + std::to_string(box.left()) + ", " + std::to_string(box.top()) + ") to (" +
           std::to_string(box.right()) + ", " + std::to_string(box.bottom()) + ")";
}

// The plot as a picture: how the layout is painted.
QImage Draw(const PatternPlotData& data, QSize size)
{
    // A white RGB32 canvas, so the colour tests below see only what the plot paints.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter is scoped to the inner block, so painting has finished before the image is
        // returned.
        QPainter painter(&image);
        DrawPatternPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data);
    }
    return image;
}

// The pattern's bars as they stand in the picture, left to right.
struct Bar {
    // Inclusive pixel columns and rows of one run of blue columns.
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

bool IsBarBlue(QRgb pixel)
{
    // Matches the bar fill, strongly blue with little red or green. Antialiased edges and grey
    // text fall outside it.
    return qBlue(pixel) > 150 && qRed(pixel) < 120 && qGreen(pixel) < 140;
}

bool IsRed(QRgb pixel)
{
    // Matches the red of the measured marks. It does not overlap IsBarBlue, so a mark painted over
    // a bar is never counted as bar.
    return qRed(pixel) > 180 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

std::vector<Bar> Bars(const QImage& image)
{
    std::vector<Bar> bars;
    bool inBar = false;
    // Scans columns left to right. Any blue pixel in a column starts a new bar or extends the
    // current one, and a column with no blue ends it. Two bars with no white column between them
    // therefore merge into one, so a count of 4 from Co2 also proves that no two bars touch.
    for (int x = 0; x < image.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (IsBarBlue(image.pixel(x, y))) {
                // Top is the first blue row seen in the column and bottom is the last. Across a
                // bar's columns these widen to the extremes through min and max.
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0) {
            inBar = false;
            continue;
        }
        if (!inBar)
            bars.push_back({x, x, top, bottom});
        Bar& bar = bars.back();
        bar.right = x;
        bar.top = std::min(bar.top, top);
        bar.bottom = std::max(bar.bottom, bottom);
        inBar = true;
    }
    return bars;
}

int CountPixels(const QImage& image, bool (*test)(QRgb))
{
    // Counts the pixels of the whole image that pass the test.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

std::string SvgOf(const PatternPlotData& data, const TemporaryFolder& folder, QSize size = {800, 533})
{
    // Each call overwrites plot.svg in the folder. The 800 by 533 default matches the SVG size the
    // panel's export button writes.
    const std::string path = folder / "plot.svg";
    QString error;
    EXPECT_TRUE(ExportPatternSvg(data, QString::fromStdString(path), size, error)) << error.toStdString();
    return ReadBytes(path);
}

// Whether the SVG draws text as a whole piece of text.
bool HasText(const std::string& svg, const std::string& text)
{
    // Requires the text to fill a whole text element. "4" does not match inside "44", and a text
    // split over several elements does not match either.
    return svg.find(">" + text + "</text>") != std::string::npos;
}

void SaveExport(const PatternPlotData& data, const QString& name, QSize size = {1200, 800})
{
    // Writes into the screenshot folder, creating it first if needed. The default 1200 by 800
    // matches the panel's own PNG export size.
    const QString folder = MOLVANE_SCREENSHOT_DIR;
    QDir().mkpath(folder);
    QString error;
    EXPECT_TRUE(ExportPatternPng(data, folder + "/" + name, size, error)) << error.toStdString();
}

TEST(PatternPlotLayout, BarsStandAtTheirMassSlotsAsTallAsTheirShares)
{
    // Cl2 at 720 by 480 is the reference size for the proportion tests.
    const Layout layout = LayOut(Cl2(), {720, 480});
    ASSERT_TRUE(layout.frame);
    const QRectF frame = *layout.frame;
    ASSERT_EQ(layout.bars.size(), 3u);
    // 70, 72 and 74 left to right, evenly spaced, with nothing at 71 and 73.
    const double x70 = BarOf(layout, 70).rect.center().x();
    const double x72 = BarOf(layout, 72).rect.center().x();
    const double x74 = BarOf(layout, 74).rect.center().x();
    EXPECT_LT(x70, x72);
    EXPECT_NEAR(x72 - x70, x74 - x72, 1e-9);
    // An empty slot either side: 69 to 75 share the frame's width.
    const double slot = (x74 - x70) / 4.0;
    EXPECT_NEAR(x70 - frame.left(), 1.5 * slot, 1e-9);
    EXPECT_NEAR(frame.right() - x74, 1.5 * slot, 1e-9);
    for (const Layout::Bar& bar : layout.bars) {
        EXPECT_LT(bar.rect.width(), slot) << "bars of neighbouring masses would touch";
        EXPECT_DOUBLE_EQ(bar.rect.bottom(), frame.bottom()) << "one baseline";
    }
    // 57.4% against a scale up to 60%.
    EXPECT_EQ(layout.scaleTicks.back().label->text, "60%");
    // The scale's top tick is 60%, so the 57.4% bar fills 57.4 / 60 of the frame height, about
    // 0.957.
    EXPECT_NEAR(BarOf(layout, 70).rect.height() / frame.height(), 57.4 / 60.0, 1e-9);
    EXPECT_NEAR(BarOf(layout, 72).rect.height() / BarOf(layout, 70).rect.height(), 36.7 / 57.4, 1e-9);
    EXPECT_NEAR(BarOf(layout, 74).rect.height() / BarOf(layout, 70).rect.height(), 5.9 / 57.4, 1e-9);
}

TEST(PatternPlotLayout, EveryStickShowsEvenWhenTooSmallForItsHeight)
{
    // Co2 at 720 by 480: the 98.4% bar stands over 200 pixels high, while 0.0047% would be a
    // hundredth of a pixel.
    const Layout layout = LayOut(Co2(), {720, 480});
    ASSERT_EQ(layout.bars.size(), 4u);
    // 0.0047% of the height is nothing: a sliver one line wide.
    EXPECT_DOUBLE_EQ(BarOf(layout, 47).rect.height(), layout.lineWidth);
    EXPECT_GT(BarOf(layout, 47).rect.width(), 0.0);
    EXPECT_GT(BarOf(layout, 44).rect.height(), 200.0);
    EXPECT_EQ(TextsOf(layout.percents), (std::vector<QString>{"98.4%", "1.2%", "0.4%", "0.0047%"}));
}

TEST(PatternPlotLayout, LeavesOutValuesThatCannotStand)
{
    PatternPlotData data;
    data.title = "X";
    // NaN, infinity, a negative share and zero are all dropped, leaving only the 50% at 48. The
    // measured NaN and negative infinity leave no marks.
    data.sticks = {{44, std::nan("")}, {45, HUGE_VAL}, {46, -3.0}, {47, 0.0}, {48, 50.0}};
    data.measured = {{44, std::nan("")}, {48, -HUGE_VAL}};
    // Each value is checked on both scales, because the log scale takes log10 of the shares and
    // would turn zero or negatives into infinities.
    for (const bool log : {false, true}) {
        data.logScale = log;
        const Layout layout = LayOut(data, {720, 480});
        ASSERT_EQ(layout.bars.size(), 1u) << log;
        EXPECT_EQ(layout.bars[0].mass, 48) << log;
        EXPECT_GT(layout.bars[0].rect.height(), 100.0) << log;
        EXPECT_TRUE(layout.marks.empty()) << log;
        EXPECT_EQ(TextsOf(layout.percents), std::vector<QString>{"50.0%"}) << log;
        // Their masses keep their slots all the same.
        EXPECT_EQ(layout.massTicks.front().mass, 43) << log;
        EXPECT_EQ(layout.massTicks.back().mass, 49) << log;
    }
}

TEST(PatternPlotLayout, KeepsItsProportionsAtAnySizeAndResolution)
{
    const Layout reference = LayOut(Cl2(true), {720, 480});
    ASSERT_EQ(reference.bars.size(), 3u);
    const struct {
        QSize size;
        int dpi;
    } cases[] = {{{360, 240}, 96}, {{1440, 960}, 96}, {{3600, 2400}, 96}, {{720, 480}, 72}, {{9000, 6000}, 1200}};
    for (const auto& [size, dpi] : cases) {
        const Layout layout = LayOut(Cl2(true), size, dpi);
        const std::string where = std::to_string(size.width()) + " at " + std::to_string(dpi) + " dpi";
        ASSERT_EQ(layout.bars.size(), reference.bars.size()) << where;
        ASSERT_EQ(layout.marks.size(), reference.marks.size()) << where;
        // Positions are divided back by width / 720 to compare with the reference. The tolerances
        // of 7 and 5 pixels allow for line widths and text sizes that depend on dpi.
        const double scale = size.width() / 720.0;
        for (std::size_t i = 0; i < layout.bars.size(); ++i) {
            const QRectF bar = layout.bars[i].rect;
            const QRectF expected = reference.bars[i].rect;
            EXPECT_NEAR(bar.center().x() / scale, expected.center().x(), 7.0) << where;
            EXPECT_NEAR(bar.height() / scale, expected.height(), 5.0) << where;
        }
        for (std::size_t i = 0; i < layout.marks.size(); ++i)
            EXPECT_NEAR(layout.marks[i].centre.y() / scale, reference.marks[i].centre.y(), 5.0) << where;
        // Thinning depends on size, but even at 360 pixels all of Cl2's labels and shares must
        // stay.
        EXPECT_EQ(TextsOf(layout.massLabels), TextsOf(reference.massLabels)) << where;
        EXPECT_EQ(TextsOf(layout.percents), TextsOf(reference.percents)) << where;
    }
}

TEST(PatternPlotLayout, LogScaleRaisesTheSmallSticksInTheirOrder)
{
    // Co at 720 by 480 on both scales: the 0.2% stick is at most 3 pixels on the linear scale but
    // over a quarter of the tallest bar on the log scale.
    const Layout linear = LayOut(Co(), {720, 480});
    const Layout log = LayOut(Logarithmic(Co()), {720, 480});
    ASSERT_EQ(linear.bars.size(), 3u);
    ASSERT_EQ(log.bars.size(), 3u);
    EXPECT_LE(linear.bars[2].rect.height(), 3.0);
    EXPECT_GT(log.bars[2].rect.height(), log.bars[0].rect.height() / 4);
    EXPECT_GT(log.bars[0].rect.height(), log.bars[1].rect.height());
    EXPECT_GT(log.bars[1].rect.height(), log.bars[2].rect.height());
    // A decade below the smallest stick up to 100%, a decade a step.
    EXPECT_EQ(ScaleLabels(log), (std::vector<QString>{"0.01%", "0.1%", "1%", "10%", "100%"}));
    // Ticks go upward, so an earlier tick has the larger y. Equal differences mean equal decades.
    const double step = log.scaleTicks[0].tick.y1() - log.scaleTicks[1].tick.y1();
    for (std::size_t i = 1; i < log.scaleTicks.size(); ++i)
        EXPECT_NEAR(log.scaleTicks[i - 1].tick.y1() - log.scaleTicks[i].tick.y1(), step, 1e-9) << i;
    // Heights as the decades go: 0.2% stands a third of a decade above 0.1%.
    const QRectF frame = *log.frame;
    for (const Layout::Bar& bar : log.bars) {
        // Height is (log10(p) + 2) / 4 of the frame, because 0.01% is -2 and 100% is +2. For
        // example, 0.2 gives (-0.699 + 2) / 4, which is 0.325 of the frame; 98.7 gives about
        // 0.998.
        const double expected = (std::log10(bar.percent) + 2.0) / 4.0 * frame.height();
        EXPECT_NEAR(bar.rect.height(), expected, 1e-9) << bar.mass;
    }
}

TEST(PatternPlotLayout, MeasuredValuesAreMarkedAtTheirHeightWithALegend)
{
    const Layout without = LayOut(Cl2(), {720, 480});
    const Layout with = LayOut(Cl2(true), {720, 480});
    // A legend and marks appear only when measured values are given.
    EXPECT_FALSE(without.legend);
    EXPECT_TRUE(without.marks.empty());
    ASSERT_TRUE(with.legend);
    EXPECT_EQ(with.legend->pattern.text, "Pattern");
    EXPECT_EQ(with.legend->measured.text, "Measured");
    // The legend reads left to right at the header's right.
    EXPECT_LT(with.legend->swatch.right(), with.legend->pattern.box.left());
    EXPECT_LT(with.legend->pattern.box.right(), with.legend->mark.Rect().left());
    EXPECT_LT(with.legend->mark.Rect().right(), with.legend->measured.box.left());
    EXPECT_GT(with.legend->swatch.left(), with.subtitle->box.right());

    ASSERT_EQ(with.marks.size(), 4u);
    // Over its stick's bar, at the same height where the shares agree.
    EXPECT_DOUBLE_EQ(MarkOf(with, 70).centre.x(), BarOf(with, 70).rect.center().x());
    // At 70 the measured and pattern shares are both 57.4%, so the mark's centre sits exactly on
    // the bar's top.
    EXPECT_NEAR(MarkOf(with, 70).centre.y(), BarOf(with, 70).rect.top(), 1e-9);
    EXPECT_LT(MarkOf(with, 72).centre.y(), BarOf(with, 72).rect.top()) << "38.1% stands above 36.7%";
    EXPECT_GT(MarkOf(with, 74).centre.y(), BarOf(with, 74).rect.top()) << "5.2% stands below 5.9%";
    const double bottom = with.frame->bottom();
    // Marks are measured from the same baseline on the same scale as bars. Height above the
    // frame's bottom is in proportion to the share, so 38.1 / 57.4 is about 0.664.
    EXPECT_NEAR((bottom - MarkOf(with, 72).centre.y()) / (bottom - MarkOf(with, 70).centre.y()), 38.1 / 57.4, 1e-9);
    // A measured mass without a stick has its own slot and label, halfway.
    EXPECT_NEAR(MarkOf(with, 71).centre.x(), (MarkOf(with, 70).centre.x() + MarkOf(with, 72).centre.x()) / 2, 1e-9);
    // The largest stick's mass comes first, then the rest in mass order. This includes the empty
    // slots 69, 73 and 75 and the mark-only 71.
    EXPECT_EQ(TextsOf(with.massLabels), (std::vector<QString>{"70", "69", "71", "72", "73", "74", "75"}));
    for (const Layout::Mark& mark : with.marks)
        EXPECT_LT(mark.halfWidth * 2, BarOf(with, 72).rect.center().x() - MarkOf(with, 71).centre.x()) << mark.mass;
    // The percentage stands over the higher of bar and mark.
    for (const Layout::MassText& label : with.percents) {
        // Every share in Cl2 belongs to a mass that also has a mark, so the label must clear
        // whichever of bar or mark reaches higher.
        const double columnTop = std::min(BarOf(with, label.mass).rect.top(), MarkOf(with, label.mass).Rect().top());
        EXPECT_LE(label.text.box.bottom(), columnTop) << label.mass;
    }
}

TEST(PatternPlotLayout, LabelsTheMassesTheSharesAndTheScale)
{
    Layout layout = LayOut(Co2(), {800, 533});
    EXPECT_EQ(layout.title->text, "CO2");
    EXPECT_EQ(layout.subtitle->text, "Match 99.96%");
    EXPECT_EQ(layout.axisCaption->text, "Nominal mass");
    // 43 and 48 are the empty end slots. 44 comes first as the largest stick.
    EXPECT_EQ(TextsOf(layout.massLabels), (std::vector<QString>{"44", "43", "45", "46", "47", "48"}));
    EXPECT_EQ(TextsOf(layout.percents), (std::vector<QString>{"98.4%", "1.2%", "0.4%", "0.0047%"}));
    // 98.4% on the linear scale rounds up to a 100% top with quarter steps.
    EXPECT_EQ(ScaleLabels(layout), (std::vector<QString>{"0%", "25%", "50%", "75%", "100%"}));
    // The subtitle beside the title, on its baseline; the scale's labels at their ticks.
    EXPECT_GT(layout.subtitle->box.left(), layout.title->box.right());
    ASSERT_TRUE(layout.subtitle->baseline);
    // The subtitle's baseline lies below the title's middle, so the smaller text sits on the
    // title's line instead of floating at its top.
    EXPECT_GT(layout.subtitle->baseline->y(), layout.title->box.center().y());
    for (const Layout::ScaleTick& tick : layout.scaleTicks) {
        EXPECT_NEAR(tick.label->box.center().y(), tick.tick.y1(), 1e-9) << tick.percent;
        EXPECT_LT(tick.label->box.right(), tick.tick.x1()) << tick.percent;
        // Every tick above 0% carries a grid line; the 0% tick sits on the axis and has none.
        EXPECT_EQ(tick.gridLine.has_value(), tick.percent > 0.0) << tick.percent;
    }
    // Each mass under its tick, each share over its own bar.
    for (const Layout::MassText& label : layout.massLabels) {
        const auto tick = std::find_if(layout.massTicks.begin(), layout.massTicks.end(),
                                       [&](const Layout::MassTick& each) { return each.mass == label.mass; });
        ASSERT_NE(tick, layout.massTicks.end()) << label.mass;
        EXPECT_NEAR(label.text.box.center().x(), tick->line.x1(), 1e-9) << label.mass;
        // Mass labels hang below the tick's lower end; the small tolerance allows for the sums
        // that place them.
        EXPECT_GE(label.text.box.top(), tick->line.y2() - 1e-9) << label.mass;
    }
    for (const Layout::MassText& label : layout.percents) {
        const QRectF bar = BarOf(layout, label.mass).rect;
        EXPECT_NEAR(label.text.box.center().x(), bar.center().x(), 1e-9) << label.mass;
        EXPECT_LE(label.text.box.bottom(), bar.top()) << label.mass;
    }

    layout = LayOut(Logarithmic(Co2()), {800, 533});
    // The log scale starts one decade below the power of ten under 0.0047: that power is 0.001, so
    // the scale starts at 0.0001. The shares keep the same texts on either scale.
    EXPECT_EQ(ScaleLabels(layout),
              (std::vector<QString>{"0.0001%", "0.001%", "0.01%", "0.1%", "1%", "10%", "100%"}));
    EXPECT_EQ(TextsOf(layout.percents), (std::vector<QString>{"98.4%", "1.2%", "0.4%", "0.0047%"}));

    // One stick alone: its share, readable however small, and a scale to match.
    const struct {
        double percent;
        QString share;
        QString top;
    } cases[] = {
        {100.0, "100.0%", "100%"}, {57.4, "57.4%", "60%"},    {5.9, "5.9%", "6%"},
        {0.2, "0.2%", "0.2%"},     {0.02, "0.02%", "0.02%"}, {0.0047, "0.0047%", "0.006%"},
    };
    for (const auto& [percent, share, top] : cases) {
        PatternPlotData data;
        data.title = "X";
        data.sticks = {{20, percent}};
        layout = LayOut(data, {800, 533});
        EXPECT_EQ(TextsOf(layout.percents), std::vector<QString>{share}) << percent;
        EXPECT_EQ(ScaleLabels(layout).back(), top) << percent;
        EXPECT_EQ(ScaleLabels(layout).front(), "0%") << percent;
    }
}

TEST(PatternPlotLayout, ManyMassesKeepTheirLabelsApart)
{
    // At 400 by 300 the sixty slots are too narrow for every label on either scale.
    for (const bool log : {false, true}) {
        PatternPlotData data = ManyMasses();
        data.logScale = log;
        const Layout layout = LayOut(data, {400, 300});
        ASSERT_FALSE(layout.massLabels.empty());
        // Thinning keeps the largest stick's mass and share first. The remaining labels keep only
        // multiples of five.
        EXPECT_EQ(layout.massLabels.front().text.text, "130") << "the largest stick keeps its mass";
        EXPECT_EQ(layout.percents.front().text.text, "40.0%");
        // Thinned to round masses, the regular steps of an axis.
        for (const Layout::MassText& label : layout.massLabels)
            EXPECT_EQ(label.mass % 5, 0) << label.mass;
        EXPECT_GT(layout.massLabels.size(), 3u);
        EXPECT_LT(layout.massLabels.size(), 20u);
        // Some shares shown, those that would cover a neighbour left out.
        EXPECT_GT(layout.percents.size(), 2u);
        EXPECT_LT(layout.percents.size(), 20u);
        for (const Layout::MassText& label : layout.percents) {
            for (const Layout::Bar& bar : layout.bars) {
                // A share may lie over its own bar's area but must never cover another bar.
                EXPECT_TRUE(bar.mass == label.mass || !label.text.box.intersects(bar.rect))
                    << label.mass << " over " << bar.mass;
            }
        }
    }
}

// Whatever the size, what is laid out stands whole inside the area, the bars
// and marks inside the frame, and no text covers another.
TEST(PatternPlotLayout, EverythingStaysInsideTheAreaAndApart)
{
    const struct {
        const char* name;
        // These are the plots with the most unusual shapes: every fixture, including empty,
        // overflowing and very crowded data.
        PatternPlotData data;
    } plots[] = {
        {"CO2", Co2()},
        {"CO2 measured", Co2(true)},
        {"CO2 log", Logarithmic(Co2(true))},
        {"Cl2 measured", Cl2(true)},
        {"CO", Co()},
        {"many masses", ManyMasses()},
        {"many masses log", Logarithmic(ManyMasses())},
        {"heavy", Heavy()},
        {"long title", LongTitle()},
        {"no results", NoResults()},
        {"beyond the scale", Overflowing()},
    };
    const struct {
        QSize size;
        int dpi;
    } sizes[] = {
        {{1200, 800}, 96}, {{720, 480}, 96}, {{360, 260}, 96}, {{240, 320}, 96}, {{160, 120}, 96},
        {{100, 80}, 96},   {{60, 40}, 96},   {{20, 10}, 96},   {{1000, 150}, 96}, {{150, 600}, 96},
        {{9000, 6000}, 1200},
    };
    for (const auto& [name, data] : plots) {
        for (const auto& [size, dpi] : sizes) {
            const Layout layout = LayOut(data, size, dpi);
            const QRectF area = layout.area;
            const std::string where =
                std::string(name) + " in " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            const auto texts = AllTexts(layout);
            for (const auto& [what, text] : texts) {
                // No laid-out text may be empty; an item with nothing to say must be left out, not
                // given an empty box.
                EXPECT_FALSE(text.text.isEmpty()) << where << ": " << what;
                EXPECT_TRUE(Inside(text.box, area))
                    << where << ": " << what << " \"" << text.text.toStdString() << "\" at " << Describe(text.box);
            }
            // Compares each pair of texts once. The names from AllTexts identify the pair in the
            // message.
            for (std::size_t i = 0; i < texts.size(); ++i) {
                for (std::size_t j = i + 1; j < texts.size(); ++j) {
                    EXPECT_FALSE(texts[i].second.box.intersects(texts[j].second.box))
                        << where << ": " << texts[i].first << " \"" << texts[i].second.text.toStdString() << "\" and "
                        << texts[j].first << " \"" << texts[j].second.text.toStdString() << "\"";
                }
            }
            if (layout.legend) {
                EXPECT_TRUE(Inside(layout.legend->swatch, area)) << where;
                EXPECT_TRUE(Inside(layout.legend->mark.Rect(), area)) << where;
            }
            // When there is no room for a frame, everything drawn within it must go too, leaving
            // only header or empty text.
            if (!layout.frame) {
                EXPECT_TRUE(layout.bars.empty() && layout.marks.empty() && layout.scaleTicks.empty() &&
                            layout.massTicks.empty() && layout.percents.empty() && layout.massLabels.empty())
                    << where;
                continue;
            }
            const QRectF frame = *layout.frame;
            EXPECT_TRUE(Inside(frame, area)) << where;
            for (const Layout::Bar& bar : layout.bars) {
                EXPECT_TRUE(Inside(bar.rect, frame)) << where << ": bar " << bar.mass << " at " << Describe(bar.rect);
                EXPECT_GT(bar.rect.height(), 0.0) << where << ": bar " << bar.mass;
            }
            for (const Layout::Mark& mark : layout.marks) {
                // A mark's centre stays inside the frame, but its dot may overhang the frame's
                // edge at 0% or at the top. Only the area contains the dot.
                EXPECT_TRUE(Inside(QRectF(mark.centre, QSizeF(0, 0)), frame)) << where << ": mark " << mark.mass;
                EXPECT_TRUE(Inside(mark.Rect(), area)) << where << ": mark " << mark.mass;
            }
            for (const Layout::ScaleTick& tick : layout.scaleTicks) {
                EXPECT_TRUE(Inside(tick.tick, area)) << where;
                EXPECT_TRUE(!tick.gridLine || Inside(*tick.gridLine, frame)) << where;
            }
            for (const Layout::MassTick& tick : layout.massTicks)
                EXPECT_TRUE(Inside(tick.line, area)) << where << ": tick " << tick.mass;
            // Left to right as the masses go.
            for (std::size_t i = 1; i < layout.bars.size(); ++i)
                EXPECT_LT(layout.bars[i - 1].rect.right(), layout.bars[i].rect.left()) << where << ": bar " << i;
        }
    }
}

TEST(PatternPlotLayout, TextTooLongForTheAreaIsShortened)
{
    // At 1200 by 800 the long title and subtitle fit whole, with room for the legend too.
    Layout layout = LayOut(LongTitle(), {1200, 800});
    EXPECT_EQ(layout.title->text, "C12H22O11Na2K3Cl4Br2");
    EXPECT_EQ(layout.subtitle->text, "Match 43.21% with a long remark");
    EXPECT_TRUE(layout.legend);

    layout = LayOut(LongTitle(), {160, 120});
    ASSERT_TRUE(layout.title && layout.subtitle);
    EXPECT_TRUE(layout.title->text.startsWith("C12H22")) << layout.title->text.toStdString();
    // At 160 by 120 both texts are cut and end in the ellipsis character U+2026. Their opening
    // characters stay so they can still be recognised, and the frame keeps room for bars.
    EXPECT_TRUE(layout.title->text.endsWith(QChar(0x2026))) << layout.title->text.toStdString();
    EXPECT_TRUE(layout.subtitle->text.startsWith("Match 43.21%")) << layout.subtitle->text.toStdString();
    EXPECT_TRUE(layout.subtitle->text.endsWith(QChar(0x2026))) << layout.subtitle->text.toStdString();
    EXPECT_TRUE(layout.frame) << "still room for the bars";

    // A mass at the frame's end moves in a little rather than being cut.
    layout = LayOut(Heavy(), {720, 480});
    const Layout::MassText& last = layout.massLabels.back();
    EXPECT_EQ(last.text.text, "1150");
    EXPECT_DOUBLE_EQ(last.text.box.right(), layout.area.right());
    EXPECT_GT(last.text.box.right(), layout.massTicks.back().line.x1());
}

TEST(PatternPlotLayout, NothingToShowLaysOutOnlyTheText)
{
    const Layout layout = LayOut(NoResults(), {360, 260});
    ASSERT_TRUE(layout.emptyText);
    EXPECT_EQ(layout.emptyText->text, "No results yet");
    // The empty text is centred in the area: 180 by 130 is the middle of 360 by 260.
    EXPECT_NEAR(layout.emptyText->box.center().x(), 180.0, 1e-9);
    EXPECT_NEAR(layout.emptyText->box.center().y(), 130.0, 1e-9);
    EXPECT_FALSE(layout.title || layout.subtitle || layout.legend || layout.frame || layout.axisCaption);
    EXPECT_TRUE(layout.bars.empty() && layout.marks.empty() && layout.massLabels.empty() && layout.percents.empty());

    // A title but no value to show: the text under the header.
    PatternPlotData zero = Co2();
    // One zero share is dropped, leaving nothing to plot. The title and subtitle stay, with the
    // empty text below them.
    zero.sticks = {{44, 0.0}};
    zero.emptyText = "Nothing to show";
    const Layout titled = LayOut(zero, {360, 260});
    ASSERT_TRUE(titled.title && titled.emptyText);
    EXPECT_GE(titled.emptyText->box.top(), titled.subtitle->box.bottom());
    EXPECT_NEAR(titled.emptyText->box.center().x(), 180.0, 1e-9);
    EXPECT_FALSE(titled.frame);
    EXPECT_TRUE(titled.bars.empty() && titled.massLabels.empty());
}

// Painting puts each part where the layout says: the bars in blue, the marks
// in red, every piece of text as text.
TEST(PatternPlot, PaintsWhatTheLayoutHolds)
{
    const QSize size(800, 533);
    // Covers a mix of cases: marks on a linear scale, marks on a log scale, a crowded plot with no
    // marks, and nothing to plot.
    for (const PatternPlotData& data : {Co2(true), Logarithmic(Cl2(true)), ManyMasses(), NoResults()}) {
        const QImage image = Draw(data, size);
        // Lays out at the painted image's dpi so that layout and picture match exactly.
        const Layout layout = LayOut(data, size, image.logicalDpiY());
        const std::string name = data.title.isEmpty() ? "empty" : data.title.toStdString();
        // Away from the axis, which is drawn over the bars' feet and the marks at 0%.
        const auto clear = [&](QPointF point) { return !layout.frame || point.y() < layout.frame->bottom() - 4.0; };
        for (const Layout::Bar& bar : layout.bars) {
            const QPointF inside = bar.rect.center();
            // A mark's box, widened by 2 pixels sideways and 4 vertically for its line width, can
            // hide the centre of the bar it stands on.
            const bool covered = std::any_of(layout.marks.begin(), layout.marks.end(), [&](const Layout::Mark& mark) {
                return mark.Rect().adjusted(-2, -4, 2, 4).contains(inside);
            });
            // Bars under 4 pixels in either direction are skipped. Their centre pixel may be
            // antialiased or hidden by the outline.
            if (bar.rect.width() >= 4.0 && bar.rect.height() >= 4.0 && !covered) {
                EXPECT_TRUE(IsBarBlue(image.pixel(inside.toPoint()))) << name << ": bar " << bar.mass;
            }
        }
        for (const Layout::Mark& mark : layout.marks) {
            // Beside the dot, on the line.
            const QPointF onLine = mark.centre + QPointF(mark.radius + mark.halfWidth, 0) / 2.0;
            if (clear(onLine)) {
                EXPECT_TRUE(IsRed(image.pixel(onLine.toPoint()))) << name << ": mark " << mark.mass;
            }
        }
        // Nothing blue or red in the frame but what the layout holds.
        const QImage frame = layout.frame ? image.copy(layout.frame->toRect()) : image;
        EXPECT_EQ(CountPixels(frame, IsBarBlue) > 0, !layout.bars.empty()) << name;
        EXPECT_EQ(CountPixels(frame, IsRed) > 0, !layout.marks.empty()) << name;

        // A fresh folder for each plot, because SvgOf always writes the same file name.
        const std::string svg = SvgOf(data, TemporaryFolder(), size);
        for (const auto& [what, text] : AllTexts(layout))
            EXPECT_TRUE(HasText(svg, text.text.toStdString())) << name << ": " << what << " "
                                                                << text.text.toStdString();
    }
    // NoResults has Co2's sticks, but none of their mass labels may reach the SVG.
    EXPECT_FALSE(HasText(SvgOf(NoResults(), TemporaryFolder()), "44"));
}

TEST(PatternPlot, ExportsAPngAndAnSvgOfTheAskedSize)
{
    TemporaryFolder folder;
    QString error;
    // A 640 by 400 PNG, read back to check its size. Bars then counts four separate blue runs, one
    // for each stick including the one-line sliver at 47.
    ASSERT_TRUE(ExportPatternPng(Co2(), QString::fromStdString(folder / "co2.png"), {640, 400}, error));
    QImageReader reader(QString::fromStdString(folder / "co2.png"));
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(640, 400));
    EXPECT_EQ(Bars(image).size(), 4u);

    const std::string svg = SvgOf(Co2(), folder, {800, 533});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("<title>CO2</title>"), std::string::npos);
    QSvgRenderer renderer(QString::fromStdString(folder / "plot.svg"));
    ASSERT_TRUE(renderer.isValid());
    // The SVG's view box is the size asked for, so SVG units are the layout's pixels.
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 800, 533));
}

TEST(PatternPlot, AFailedExportKeepsTheFileThatWasThere)
{
    TemporaryFolder folder;
    const std::string path = folder / "kept.png";
    // A file that is already there must survive a failed export.
    WriteBytes(path, "old picture");
    // Both exporters share one signature, so one loop covers both. A zero size is refused, with a
    // reason given in the error.
    for (const auto exporter : {&ExportPatternPng, &ExportPatternSvg}) {
        QString error;
        EXPECT_FALSE(exporter(Co2(), QString::fromStdString(path), QSize(0, 0), error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadBytes(path), "old picture");
    }
}

class PatternPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel gets the scripted services and a function that returns the fixture's printer.
        // This lets tests read what the panel set on the printer, such as its document name.
        panel = std::make_unique<PatternPanel>(services, [this]() -> QPrinter& { return printer; });
        panel->resize(520, 380);
        panel->show();
        // Waits until the window is really shown, so grabs and clicks act on painted widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    void TearDown() override
    {
        // Any dialog call that the scripts did not expect fails the test, naming the first such
        // call.
        EXPECT_TRUE(services.unexpected.empty()) << services.unexpected.front();
    }

    void ClickButton(QPushButton* button)
    {
        // Checks first that the button is enabled: a click on a disabled button does nothing, and
        // the test would otherwise fail later with an unclear reason.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the panel goes first, before the printer and
    // services it was given, and the folder goes last.
    TemporaryFolder folder;
    ScriptedPlatformServices services;
    // High resolution, so printed output uses the printer's full dpi; the layout tests show the
    // plot is meant to keep its proportions at any dpi.
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<PatternPanel> panel;
};

using PatternPanelExports = PatternPanelTest;
using PatternPanelPrinting = PatternPanelTest;

TEST_F(PatternPanelTest, ButtonsWorkOnlyWithAPatternShown)
{
    const std::vector<QPushButton*> buttons = {panel->exportPngButton, panel->exportSvgButton, panel->printButton};
    EXPECT_EQ(panel->exportPngButton->text(), "Export PNG...");
    EXPECT_EQ(panel->exportSvgButton->text(), "Export SVG...");
    EXPECT_EQ(panel->printButton->text(), "Print...");
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // Any pattern with values enables all three buttons.
    panel->ShowPattern(Co2());
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    PatternPlotData empty;
    empty.emptyText = "No results yet";
    // A pattern with only empty text disables them again, while the plot still shows that text.
    panel->ShowPattern(empty);
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(panel->Plot()->Data().emptyText, "No results yet");
    // Called anyway, the commands ask nothing and write nothing.
    panel->OnExportPng();
    panel->OnExportSvg();
    panel->OnPrint();
    EXPECT_TRUE(services.fileRequests.empty());
    EXPECT_EQ(services.printDialogsShown, 0);
}

TEST_F(PatternPanelTest, LogScaleBoxRedrawsAndOutlivesTheNextPattern)
{
    panel->ShowPattern(Co());
    const QImage linear = panel->Plot()->grab().toImage();
    // Clicking the box changes the data shown and redraws it, so the grabbed pictures differ.
    Click(*panel, "Logarithmic scale");
    EXPECT_TRUE(panel->logScaleBox->isChecked());
    EXPECT_TRUE(panel->Shown().logScale);
    const QImage log = panel->Plot()->grab().toImage();
    EXPECT_NE(linear, log);
    // The 0.2% stick, a sliver on the linear scale, stands up in the widget's own size.
    const auto smallBar = [&](bool logScale) {
        // Lays out what the panel now shows at the plot widget's own size and dpi. bars[2] is Co's
        // 0.2% stick, and 0.0 stands for a layout that lost a bar.
        PatternPlotData data = panel->Shown();
        data.logScale = logScale;
        const Layout layout =
            LayOutPatternPlot(QRectF(panel->Plot()->rect()), data, panel->Plot()->logicalDpiY());
        return layout.bars.size() == 3 ? layout.bars[2].rect.height() : 0.0;
    };
    EXPECT_GT(smallBar(true), smallBar(false) + 20);

    // A new pattern keeps the box's setting; the next click turns the log scale off again.
    panel->ShowPattern(Cl2());
    EXPECT_TRUE(panel->Shown().logScale);
    EXPECT_EQ(panel->Shown().title, "Cl2");
    Click(*panel, "Logarithmic scale");
    EXPECT_FALSE(panel->Shown().logScale);
}

TEST_F(PatternPanelExports, AskForAFileNamedAfterTheTitleAndWriteIt)
{
    panel->ShowPattern(Cl2(true));
    // Choices are used in order of request: the PNG name first, the SVG name second.
    services.fileChoices = {Choice(folder / "cl2.png"), Choice(folder / "cl2.svg")};
    ClickButton(panel->exportPngButton);
    ClickButton(panel->exportSvgButton);
    EXPECT_TRUE(services.messages.empty());
    ASSERT_EQ(services.fileRequests.size(), 2u);
    const struct {
        std::string extension;
        // The filter uses the description|pattern|...|| form, with an "All files" entry after the
        // format's own.
        std::string filter;
    } asked[] = {
        {".png", "PNG image (*.png)|*.png|All files(*.*)|*.*||"},
        {".svg", "SVG drawing (*.svg)|*.svg|All files(*.*)|*.*||"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const FileDialogRequest& request = services.fileRequests[i];
        EXPECT_EQ(request.mode, FileDialogRequest::Mode::Save);
        EXPECT_EQ(request.defaultExtension, asked[i].extension);
        // The offered name is the title plus the extension.
        EXPECT_EQ(request.initialName, "Cl2" + asked[i].extension);
        EXPECT_EQ(request.filter, asked[i].filter);
    }
    // The panel exports PNG at 1200 by 800 and SVG at 800 by 533, whatever size the panel itself
    // is.
    EXPECT_EQ(QImage(QString::fromStdString(folder / "cl2.png")).size(), QSize(1200, 800));
    QSvgRenderer renderer(QString::fromStdString(folder / "cl2.svg"));
    EXPECT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 800, 533));
    const std::string svg = ReadBytes(folder / "cl2.svg");
    for (const char* text : {"Cl2", "70", "72", "74", "57.4%"})
        EXPECT_TRUE(HasText(svg, text)) << text;
}

TEST_F(PatternPanelExports, OfferPlainFileNames)
{
    const struct {
        QString title;
        std::string name;
    } cases[] = {
        {"CO2", "CO2.png"},
        {"C2H5OH", "C2H5OH.png"},
        {" a/b c ", "a_b_c.png"},
        {"../x", "___x.png"},
        {"*", "_.png"},
    };
    for (const auto& [title, name] : cases) {
        PatternPlotData data = Co2();
        data.title = title;
        panel->ShowPattern(data);
        services.fileRequests.clear();
        // A nullopt choice is a cancelled dialog; only the offered name matters here.
        services.fileChoices = {std::nullopt};
        ClickButton(panel->exportPngButton);
        ASSERT_EQ(services.fileRequests.size(), 1u);
        EXPECT_EQ(services.fileRequests[0].initialName, name) << title.toStdString();
    }
}

TEST_F(PatternPanelExports, CancellingWritesNothing)
{
    panel->ShowPattern(Co2());
    services.fileChoices = {std::nullopt, std::nullopt};
    ClickButton(panel->exportPngButton);
    ClickButton(panel->exportSvgButton);
    EXPECT_EQ(services.fileRequests.size(), 2u);
    EXPECT_TRUE(services.messages.empty());
    // Two cancelled exports leave the folder with nothing in it.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(PatternPanelExports, AFailureTellsWhyAndKeepsTheFile)
{
    panel->ShowPattern(Co2(true));
    {
        // The failure cases live in their own block, so it ends before the files below are read
        // back.
        const WriteFailures failures(folder, "plot", "old.png", "old picture");
        for (QPushButton* button : {panel->exportPngButton, panel->exportSvgButton}) {
            for (const WriteFailures::Case& c : failures.cases) {
                // Cases that cannot apply in this environment are skipped.
                if (!WriteFailures::Applies(c))
                    continue;
                services.messages.clear();
                services.fileChoices = {Choice(c.path)};
                // A yes answer agrees to replace an existing file. Each failure then comes from
                // the write, not from a refusal to replace.
                services.yesNoAnswers = {true};  // replace it, where it exists
                ClickButton(button);
                // Exactly one message for each attempt: the path, "could not be saved.", and the
                // reason on a second line.
                EXPECT_EQ(services.messages, (std::vector<std::string>{c.path + " could not be saved.\n" + c.reason}))
                    << c.path;
            }
        }
    }
    // After the failed writes, the locked old picture, the file that stood where a folder was
    // expected and the absent folder are all as they were.
    EXPECT_EQ(ReadBytes(folder / "locked/old.png"), "old picture");
    EXPECT_EQ(ReadBytes(folder / "plain.txt"), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(PatternPanelPrinting, PrintsThePlotOnAPage)
{
    panel->ShowPattern(Co2(true));
    const std::string pdf = folder / "co2.pdf";
    services.printDialogScripts.push_back(PrintToPdf(pdf));
    ClickButton(panel->printButton);
    EXPECT_EQ(services.printDialogsShown, 1);
    EXPECT_TRUE(services.messages.empty());
    // The print job takes the pattern's title as its document name.
    EXPECT_EQ(printer.docName(), "CO2");
    // The PDF is copied before the skip below, so it is kept even where the PDF tools are missing.
    KeepCopy(pdf, "pattern-print.pdf");

    if (!HavePdfTools())
        GTEST_SKIP() << kNoPdfTools;
    // Every part of the plot, from header and legend to masses, shares, scale and caption, must
    // appear in the printed text.
    const std::string text = PdfText(pdf);
    for (const char* expected : {"CO2", "Match 99.96%", "Pattern", "Measured", "44", "45", "46", "47", "98.4%",
                                 "1.2%", "100%", "Nominal mass"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST_F(PatternPanelPrinting, CancelledOrFailedPrintingWritesNothing)
{
    panel->ShowPattern(Co2());
    const std::string cancelled = folder / "cancelled.pdf";
    // The script first points the printer at a PDF and then reports the dialog as cancelled.
    // Nothing may be written even though output was set up.
    services.printDialogScripts.push_back([&](QPrinter& target) {
        PrintToPdf(cancelled)(target);
        return false;
    });
    ClickButton(panel->printButton);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_TRUE(services.messages.empty());

    // A PDF in a folder that does not exist cannot be created, and the message says so.
    const std::string unwritable = folder / "missing/out.pdf";
    services.printDialogScripts.push_back(PrintToPdf(unwritable));
    ClickButton(panel->printButton);
    EXPECT_EQ(services.messages, (std::vector<std::string>{unwritable + " could not be made."}));
}

TEST_F(PatternPanelTest, SavesPicturesToLookAt)
{
    // Writes pictures to look at by eye, on both scales and at small, narrow and crowded sizes.
    // Only the SVG export's success is checked.
    SaveExport(Co2(true), "pattern-co2.png");
    PatternPlotData log = Co2(true);
    log.logScale = true;
    SaveExport(log, "pattern-co2-log.png");
    SaveExport(Cl2(true), "pattern-cl2.png");
    log = Cl2(true);
    log.logScale = true;
    SaveExport(log, "pattern-cl2-log.png");
    SaveExport(Co2(true), "pattern-co2-small.png", {360, 260});
    QString error;
    EXPECT_TRUE(ExportPatternSvg(log, MOLVANE_SCREENSHOT_DIR "/pattern-cl2-log.svg", {800, 533}, error));
    SaveExport(Co2(true), "pattern-co2-narrow.png", {240, 320});
    SaveExport(ManyMasses(), "pattern-many-masses.png", {800, 500});
    log = ManyMasses();
    log.logScale = true;
    SaveExport(log, "pattern-many-masses-log.png", {800, 500});

    panel->ShowPattern(Cl2(true));
    // Lets pending paint events run so the screenshot shows the new pattern.
    QApplication::processEvents();
    SaveScreenshot(*panel, "pattern-panel.png");
}

}  // namespace
}  // namespace molvane::testing
