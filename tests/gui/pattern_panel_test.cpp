// The stick spectrum of one result: its drawing read back from pixels and
// SVG text, its exports and printing through the panel's buttons, with
// scripted file and print dialogs.
#include <sys/stat.h>

#include <cmath>

#include <QCheckBox>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>

#include "gui_support.h"
#include "shell/pattern_panel.h"

namespace molvane::testing {
namespace {

PatternPlotData Co2(bool withMeasured = false)
{
    PatternPlotData data;
    data.title = "CO2";
    data.subtitle = "Match 99.96%";
    data.sticks = {{44, 98.4}, {45, 1.2}, {46, 0.4}, {47, 0.0047}};
    if (withMeasured)
        data.measured = {{43, 0.05}, {44, 98.4}, {45, 1.26}, {46, 0.37}, {47, 0.006}};
    return data;
}

PatternPlotData Cl2(bool withMeasured = false)
{
    PatternPlotData data;
    data.title = "Cl2";
    data.subtitle = "Match 99.12%";
    data.sticks = {{70, 57.4}, {72, 36.7}, {74, 5.9}};
    if (withMeasured)
        data.measured = {{70, 57.4}, {71, 0.4}, {72, 38.1}, {74, 5.2}};
    return data;
}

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
    for (int mass = 100; mass < 160; ++mass)
        data.sticks.push_back({mass, mass == 130 ? 40.0 : 1.0 + (mass % 7) * 0.3});
    return data;
}

QImage Draw(const PatternPlotData& data, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawPatternPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data);
    }
    return image;
}

// The pattern's bars as they stand in the picture, left to right.
struct Bar {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    double Centre() const { return (left + right) / 2.0; }
    int Height() const { return bottom - top + 1; }
};

bool IsBarBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 120 && qGreen(pixel) < 140;
}

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

std::vector<Bar> Bars(const QImage& image)
{
    std::vector<Bar> bars;
    bool inBar = false;
    for (int x = 0; x < image.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (IsBarBlue(image.pixel(x, y))) {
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
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

std::string SvgOf(const PatternPlotData& data, const TemporaryFolder& folder, QSize size = {800, 533})
{
    const std::string path = folder / "plot.svg";
    QString error;
    EXPECT_TRUE(ExportPatternSvg(data, QString::fromStdString(path), size, error)) << error.toStdString();
    return ReadBytes(path);
}

// Whether the SVG draws text as a whole piece of text.
bool HasText(const std::string& svg, const std::string& text)
{
    return svg.find(">" + text + "</text>") != std::string::npos;
}

void SaveExport(const PatternPlotData& data, const QString& name, QSize size = {1200, 800})
{
    const QString folder = MOLVANE_SCREENSHOT_DIR;
    QDir().mkpath(folder);
    QString error;
    EXPECT_TRUE(ExportPatternPng(data, folder + "/" + name, size, error)) << error.toStdString();
}

TEST(PatternPlot, BarsStandAtTheirMassSlotsAsTallAsTheirShares)
{
    const std::vector<Bar> bars = Bars(Draw(Cl2(), {720, 480}));
    ASSERT_EQ(bars.size(), 3u);
    // 70, 72 and 74: evenly spaced, nothing at 71 and 73.
    EXPECT_NEAR(bars[1].Centre() - bars[0].Centre(), bars[2].Centre() - bars[1].Centre(), 1.5);
    const double slot = (bars[2].Centre() - bars[0].Centre()) / 4.0;
    for (const Bar& bar : bars) {
        EXPECT_LT(bar.right - bar.left, slot) << "bars of neighbouring masses would touch";
        EXPECT_EQ(bar.bottom, bars[0].bottom) << "one baseline";
    }
    EXPECT_NEAR(bars[1].Height() / double(bars[0].Height()), 36.7 / 57.4, 0.02);
    EXPECT_NEAR(bars[2].Height() / double(bars[0].Height()), 5.9 / 57.4, 0.02);
}

TEST(PatternPlot, EveryStickShowsEvenWhenTooSmallForItsHeight)
{
    const std::vector<Bar> bars = Bars(Draw(Co2(), {720, 480}));
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_LE(bars[3].Height(), 3);  // 0.0047% of the height is nothing: a sliver
    EXPECT_GT(bars[0].Height(), 200);
}

TEST(PatternPlot, LeavesOutValuesThatCannotStand)
{
    PatternPlotData data;
    data.title = "X";
    data.sticks = {{44, std::nan("")}, {45, HUGE_VAL}, {46, -3.0}, {47, 0.0}, {48, 50.0}};
    data.measured = {{44, std::nan("")}, {48, -HUGE_VAL}};
    for (const bool log : {false, true}) {
        data.logScale = log;
        std::vector<Bar> bars = Bars(Draw(data, {720, 480}));
        // The legend's swatch stays, high above the baseline.
        const int baseline = std::max_element(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
                                 return a.bottom < b.bottom;
                             })->bottom;
        std::erase_if(bars, [&](const Bar& bar) { return bar.bottom != baseline; });
        ASSERT_EQ(bars.size(), 1u) << log;
        EXPECT_GT(bars[0].Height(), 100) << log;
    }
}

TEST(PatternPlot, KeepsItsProportionsAtAnySize)
{
    const std::vector<Bar> reference = Bars(Draw(Cl2(), {720, 480}));
    ASSERT_EQ(reference.size(), 3u);
    for (const QSize size : {QSize(360, 240), QSize(1440, 960), QSize(3600, 2400)}) {
        const std::vector<Bar> bars = Bars(Draw(Cl2(), size));
        ASSERT_EQ(bars.size(), reference.size()) << size.width();
        for (std::size_t i = 0; i < bars.size(); ++i) {
            EXPECT_NEAR(bars[i].Centre() / size.width(), reference[i].Centre() / 720.0, 0.01) << size.width();
            EXPECT_NEAR(bars[i].Height() / double(size.height()), reference[i].Height() / 480.0, 0.01)
                << size.width();
        }
    }
}

TEST(PatternPlot, LogScaleRaisesTheSmallSticks)
{
    PatternPlotData data = Co();
    const std::vector<Bar> linear = Bars(Draw(data, {720, 480}));
    data.logScale = true;
    const std::vector<Bar> log = Bars(Draw(data, {720, 480}));
    ASSERT_EQ(linear.size(), 3u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_LE(linear[2].Height(), 3);
    EXPECT_GT(log[2].Height(), log[0].Height() / 4);
    EXPECT_GT(log[0].Height(), log[1].Height());
    EXPECT_GT(log[1].Height(), log[2].Height());
}

TEST(PatternPlot, MeasuredValuesAreMarkedInRedWithALegend)
{
    const QImage without = Draw(Cl2(), {720, 480});
    const QImage with = Draw(Cl2(true), {720, 480});
    // The pattern's bars and the legend's swatch.
    EXPECT_EQ(Bars(with).size(), Bars(without).size() + 1);
    EXPECT_GT(CountPixels(with, IsRed), CountPixels(without, IsRed) + 100);

    const std::string svg = SvgOf(Cl2(true), TemporaryFolder());
    EXPECT_TRUE(HasText(svg, "Pattern"));
    EXPECT_TRUE(HasText(svg, "Measured"));
    EXPECT_TRUE(HasText(svg, "71")) << "a measured mass without a stick has its slot";
    EXPECT_FALSE(HasText(SvgOf(Cl2(), TemporaryFolder()), "Measured"));
}

TEST(PatternPlot, LabelsTheMassesTheSharesAndTheScale)
{
    TemporaryFolder folder;
    PatternPlotData data = Co2();
    std::string svg = SvgOf(data, folder);
    for (const char* text : {"CO2", "Match 99.96%", "43", "44", "45", "46", "47", "48", "98.4%", "1.2%", "0.4%",
                             "0.0047%", "0%", "25%", "50%", "75%", "100%", "Nominal mass"})
        EXPECT_TRUE(HasText(svg, text)) << text;

    data.logScale = true;
    svg = SvgOf(data, folder);
    for (const char* text : {"0.0001%", "0.001%", "0.01%", "0.1%", "1%", "10%", "100%", "0.0047%"})
        EXPECT_TRUE(HasText(svg, text)) << text;
    EXPECT_FALSE(HasText(svg, "0.00001%"));

    // One stick alone: its share, readable however small, and a scale to match.
    const struct {
        double percent;
        std::string share;
        std::string top;
    } cases[] = {
        {100.0, "100.0%", "100%"}, {57.4, "57.4%", "60%"},    {5.9, "5.9%", "6%"},
        {0.2, "0.2%", "0.2%"},     {0.02, "0.02%", "0.02%"}, {0.0047, "0.0047%", "0.006%"},
    };
    for (const auto& [percent, share, top] : cases) {
        data = {};
        data.title = "X";
        data.sticks = {{20, percent}};
        svg = SvgOf(data, folder);
        EXPECT_TRUE(HasText(svg, share)) << percent;
        EXPECT_TRUE(HasText(svg, top)) << percent;
    }
}

TEST(PatternPlot, ManyMassesKeepTheirLabelsApart)
{
    const std::string svg = SvgOf(ManyMasses(), TemporaryFolder(), {400, 300});
    EXPECT_TRUE(HasText(svg, "130")) << "the largest stick keeps its mass";
    EXPECT_TRUE(HasText(svg, "40.0%"));
    // Thinned to round masses, the regular steps of an axis.
    int masses = 0;
    for (int mass = 99; mass <= 160; ++mass) {
        if (!HasText(svg, std::to_string(mass)))
            continue;
        ++masses;
        EXPECT_TRUE(mass % 5 == 0) << mass;
    }
    EXPECT_GT(masses, 3);
    EXPECT_LT(masses, 20);
}

TEST(PatternPlot, NothingToShowDrawsOnlyTheText)
{
    PatternPlotData data = Co2(true);
    data.title.clear();
    data.emptyText = "No results yet";
    const QImage image = Draw(data, {360, 260});
    EXPECT_EQ(CountPixels(image, IsBarBlue), 0);
    EXPECT_EQ(CountPixels(image, IsRed), 0);
    const QImage centre = image.copy(60, 110, 240, 40);
    EXPECT_GT(CountPixels(centre, [](QRgb pixel) { return qGray(pixel) < 128; }), 50);
    const std::string svg = SvgOf(data, TemporaryFolder());
    EXPECT_TRUE(HasText(svg, "No results yet"));
    EXPECT_FALSE(HasText(svg, "44"));
}

TEST(PatternPlot, ExportsAPngAndAnSvgOfTheAskedSize)
{
    TemporaryFolder folder;
    QString error;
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
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 800, 533));
}

TEST(PatternPlot, AFailedExportKeepsTheFileThatWasThere)
{
    TemporaryFolder folder;
    const std::string path = folder / "kept.png";
    WriteBytes(path, "old picture");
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
        panel = std::make_unique<PatternPanel>(services, [this]() -> QPrinter& { return printer; });
        panel->resize(520, 380);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    void TearDown() override
    {
        EXPECT_TRUE(services.unexpected.empty()) << services.unexpected.front();
    }

    void ClickButton(QPushButton* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TemporaryFolder folder;
    ScriptedPlatformServices services;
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
    panel->ShowPattern(Co2());
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    PatternPlotData empty;
    empty.emptyText = "No results yet";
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
    Click(*panel, "Logarithmic scale");
    EXPECT_TRUE(panel->logScaleBox->isChecked());
    EXPECT_TRUE(panel->Shown().logScale);
    const QImage log = panel->Plot()->grab().toImage();
    EXPECT_NE(linear, log);
    // On the linear scale the 0.2% stick is a sliver that may not count as a bar at all.
    const std::vector<Bar> linearBars = Bars(linear);
    ASSERT_GE(linearBars.size(), 2u);
    const int linearSmall = linearBars.size() == 3 ? linearBars[2].Height() : 0;
    ASSERT_EQ(Bars(log).size(), 3u);
    EXPECT_GT(Bars(log)[2].Height(), linearSmall + 20);

    panel->ShowPattern(Cl2());
    EXPECT_TRUE(panel->Shown().logScale);
    EXPECT_EQ(panel->Shown().title, "Cl2");
    Click(*panel, "Logarithmic scale");
    EXPECT_FALSE(panel->Shown().logScale);
}

TEST_F(PatternPanelExports, AskForAFileNamedAfterTheTitleAndWriteIt)
{
    panel->ShowPattern(Cl2(true));
    services.fileChoices = {Choice(folder / "cl2.png"), Choice(folder / "cl2.svg")};
    ClickButton(panel->exportPngButton);
    ClickButton(panel->exportSvgButton);
    EXPECT_TRUE(services.messages.empty());
    ASSERT_EQ(services.fileRequests.size(), 2u);
    const struct {
        std::string extension;
        std::string filter;
    } asked[] = {
        {".png", "PNG image (*.png)|*.png|All files(*.*)|*.*||"},
        {".svg", "SVG drawing (*.svg)|*.svg|All files(*.*)|*.*||"},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const FileDialogRequest& request = services.fileRequests[i];
        EXPECT_EQ(request.mode, FileDialogRequest::Mode::Save);
        EXPECT_EQ(request.defaultExtension, asked[i].extension);
        EXPECT_EQ(request.initialName, "Cl2" + asked[i].extension);
        EXPECT_EQ(request.filter, asked[i].filter);
    }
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
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(PatternPanelExports, AFailureTellsWhyAndKeepsTheFile)
{
    panel->ShowPattern(Co2(true));
    {
        const WriteFailures failures(folder, "plot", "old.png", "old picture");
        for (QPushButton* button : {panel->exportPngButton, panel->exportSvgButton}) {
            for (const WriteFailures::Case& c : failures.cases) {
                if (!WriteFailures::Applies(c))
                    continue;
                services.messages.clear();
                services.fileChoices = {Choice(c.path)};
                services.yesNoAnswers = {true};  // replace it, where it exists
                ClickButton(button);
                EXPECT_EQ(services.messages, (std::vector<std::string>{c.path + " could not be saved.\n" + c.reason}))
                    << c.path;
            }
        }
    }
    EXPECT_EQ(ReadBytes(folder / "locked/old.png"), "old picture");
    EXPECT_EQ(ReadBytes(folder / "plain.txt"), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

ScriptedPlatformServices::PrinterScript PrintToPdf(const std::string& path)
{
    return [path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        return true;
    };
}

std::string PdfText(const std::string& pdf)
{
    QProcess process;
    process.start("pdftotext", {QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(process.waitForFinished()) << process.errorString().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

TEST_F(PatternPanelPrinting, PrintsThePlotOnAPage)
{
    panel->ShowPattern(Co2(true));
    const std::string pdf = folder / "co2.pdf";
    services.printDialogScripts.push_back(PrintToPdf(pdf));
    ClickButton(panel->printButton);
    EXPECT_EQ(services.printDialogsShown, 1);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(printer.docName(), "CO2");
    const std::string text = PdfText(pdf);
    for (const char* expected : {"CO2", "Match 99.96%", "Pattern", "Measured", "44", "45", "46", "47", "98.4%",
                                 "1.2%", "100%", "Nominal mass"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    std::filesystem::create_directories(MOLVANE_SCREENSHOT_DIR);
    std::filesystem::copy_file(pdf, std::filesystem::path(MOLVANE_SCREENSHOT_DIR) / "pattern-print.pdf",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(PatternPanelPrinting, CancelledOrFailedPrintingWritesNothing)
{
    panel->ShowPattern(Co2());
    const std::string cancelled = folder / "cancelled.pdf";
    services.printDialogScripts.push_back([&](QPrinter& target) {
        PrintToPdf(cancelled)(target);
        return false;
    });
    ClickButton(panel->printButton);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_TRUE(services.messages.empty());

    const std::string unwritable = folder / "missing/out.pdf";
    services.printDialogScripts.push_back(PrintToPdf(unwritable));
    ClickButton(panel->printButton);
    EXPECT_EQ(services.messages, (std::vector<std::string>{unwritable + " could not be made."}));
}

TEST_F(PatternPanelTest, SavesPicturesToLookAt)
{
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
    QApplication::processEvents();
    SaveScreenshot(*panel, "pattern-panel.png");
}

}  // namespace
}  // namespace molvane::testing
