// The Trend window's document and view: trend files of every layout read on
// the worker, channels shown and hidden, thresholds, the readout, exports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "analysis/gas_library.h"
#include "document/qt/trend_doc.h"
#include "element_data/message_sink.h"
#include "document/qt/trend_view.h"
#include "gui_support.h"
#include "test_support.h"

namespace molvane::testing {
namespace {

const std::string kFixtures = MOLVANE_SCAN_FIXTURES;

class TrendWindow : public ::testing::Test {
protected:
    std::shared_ptr<CTrendDoc> Open(const std::string& path)
    {
        auto document = std::make_shared<CTrendDoc>(services);
        document->Open(path);
        document->WaitForWork();
        return document;
    }

    ScriptedPlatformServices services;
};

TEST_F(TrendWindow, EveryTrendLayoutOpensWithItsChannelsAndTimes)
{
    struct Case {
        const char* file;
        std::vector<QString> channels;
        bool clock;  // the file gives its start on its clock
        std::size_t readings;  // of the first channel
    };
    const Case cases[] = {
        {"srs_trend.txt", {"Water", "Nitrogen", "CO2"}, true, 0},
        {"quadera_trend.asc", {}, true, 0},
        {"extorr_trend.csv", {"999"}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto document = Open(kFixtures + "/" + c.file);
        ASSERT_TRUE(document->Set()) << (services.messages.empty() ? "" : services.messages.back());
        CTrendView view(document);
        view.resize(900, 500);
        const TrendPlotData& data = view.Plot().Data();
        ASSERT_FALSE(data.channels.empty());
        EXPECT_EQ(view.Channels().rowCount(), static_cast<int>(data.channels.size()));
        for (std::size_t i = 0; i < c.channels.size(); ++i)
            EXPECT_EQ(data.channels[i].name, c.channels[i]);
        if (c.readings > 0) {
            EXPECT_EQ(data.channels[0].Values().size(), c.readings);
        }
        EXPECT_EQ(data.clockStart.has_value(), c.clock && document->Set()->start && document->Set()->start->clock);
        // The plot shares the document's readings rather than copying them.
        EXPECT_EQ(&data.channels[0].Values(), &document->Set()->channels[0].values);
        const TrendPlotLayout layout = view.Plot().Layout();
        EXPECT_TRUE(layout.frame) << c.file;
        EXPECT_EQ(layout.lines.size(), data.channels.size());
    }
}

TEST_F(TrendWindow, TheTableShowsAndHidesChannelsAndSetsThresholds)
{
    const auto document = Open(kFixtures + "/srs_trend.txt");
    CTrendView view(document);
    view.resize(1000, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The table shows its columns whole, and the plot takes the rest of the width;
    // narrowed, the table yields first, to a third.
    const auto columns = [&view] {
        int sum = 0;
        for (int column = 0; column < view.Channels().columnCount(); ++column)
            sum += view.Channels().columnWidth(column);
        return sum;
    };
    EXPECT_LE(columns(), view.Channels().viewport()->width());
    EXPECT_GT(view.Plot().width(), 2 * view.Channels().width());
    view.resize(420, 500);
    QApplication::processEvents();
    EXPECT_GE(view.Plot().width() + 4, 2 * view.Channels().width());
    view.resize(1000, 500);
    QApplication::processEvents();

    // Hide Nitrogen from the table; the plot follows.
    QTableWidgetItem* show = view.Channels().item(1, 0);
    ASSERT_NE(show, nullptr);
    show->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(view.Plot().Data().channels[1].visible);
    EXPECT_EQ(view.Plot().Layout().lines.size(), 2u);
    // And back from the plot's legend: the table follows.
    view.Plot().SetChannelVisible(1, true);
    EXPECT_EQ(view.Channels().item(1, 0)->checkState(), Qt::Checked);

    // A threshold on water: a line at its height.
    view.Channels().item(0, 2)->setText("5e-10");
    ASSERT_TRUE(view.Plot().Data().channels[0].threshold);
    EXPECT_DOUBLE_EQ(*view.Plot().Data().channels[0].threshold, 5e-10);
    ASSERT_EQ(view.Plot().Layout().thresholds.size(), 1u);
    // Not a number: refused with a message, and the cell shows the threshold again.
    view.Channels().item(0, 2)->setText("high");
    ASSERT_FALSE(services.messages.empty());
    EXPECT_EQ(services.messages.back(), "\"high\" is no threshold: give a number above 0, or nothing.");
    EXPECT_DOUBLE_EQ(*view.Plot().Data().channels[0].threshold, 5e-10);
    EXPECT_EQ(view.Channels().item(0, 2)->text(), "5.00E-10");
    // Emptied: gone.
    view.Channels().item(0, 2)->setText("");
    EXPECT_FALSE(view.Plot().Data().channels[0].threshold);

    // The readout under the pointer: the time on the file's clock and each channel's value.
    const TrendPlotLayout layout = view.Plot().Layout();
    QTest::mouseMove(&view.Plot(), layout.frame->center().toPoint());
    EXPECT_TRUE(view.Readout().text().startsWith("2024-03-04 ")) << view.Readout().text().toStdString();
    EXPECT_TRUE(view.Readout().text().contains(QStringLiteral("Water:\u00A0"))) << view.Readout().text().toStdString();

    view.LogScale().setChecked(false);
    EXPECT_FALSE(view.Plot().Layout().axis.log);
    SaveScreenshot(view, "trend-window.png");
}

TEST_F(TrendWindow, ExportsWhatIsShownAsCsvPngAndSvg)
{
    TemporaryFolder folder;
    const std::string trend = folder / "leak.txt";
    WriteBytes(trend, ReadBytes(kFixtures + "/srs_trend.txt"));
    const auto document = Open(trend);
    CTrendView view(document);
    view.resize(900, 500);
    view.Plot().SetChannelVisible(2, false);
    view.Plot().ZoomTo(std::make_pair(2.0, 7.0));

    services.fileChoices = {Choice(folder / "shown.csv")};
    view.OnExportCsv();
    EXPECT_EQ(services.fileRequests.back().initialName, folder / "leak-shown.csv");
    EXPECT_EQ(ReadBytes(folder / "shown.csv"), "time,Water,Nitrogen\n3.015,4e-10,7e-10\n6.03,4.2e-10,6.8e-10\n");

    services.fileChoices = {Choice(folder / "leak.png")};
    view.OnExportPng();
    EXPECT_EQ(QImage(QString::fromStdString(folder / "leak.png")).size(), QSize(1600, 900));
    services.fileChoices = {Choice(folder / "leak.svg")};
    view.OnExportSvg();
    const std::string svg = ReadBytes(folder / "leak.svg");
    EXPECT_NE(svg.find("leak.txt (Torr)"), std::string::npos);

    // The trend itself is never written over.
    services.fileChoices = {Choice(trend), std::nullopt};
    view.OnExportCsv();
    ASSERT_FALSE(services.messages.empty());
    EXPECT_EQ(services.messages.back(), trend + " is the trend being shown.\nChoose another name.");
    EXPECT_EQ(ReadBytes(trend), ReadBytes(kFixtures + "/srs_trend.txt"));
}

TEST_F(TrendWindow, AFileThatIsNoTrendIsRefusedAndAStoppedReadSaysNothing)
{
    CTrendDoc document(services);
    QSignalSpy opened(&document, &CTrendDoc::opened);
    document.Open(kFixtures + "/srs_analog.txt");
    document.WaitForWork();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.last().at(0).value<CTrendDoc::OpenOutcome>(), CTrendDoc::OpenOutcome::Failed);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.messages[0].starts_with(kFixtures + "/srs_analog.txt could not be read.\n"));
    EXPECT_FALSE(document.Set());

    services.messages.clear();
    document.Open(kFixtures + "/srs_trend.txt");
    document.OnCancelWork();
    document.WaitForWork();
    EXPECT_TRUE(services.messages.empty());
}

// A month of readings every second: read on the worker while the window
// answers, then drawn as a few points a pixel column.
TEST_F(TrendWindow, AMillionRowTrendOpensWhileTheWindowAnswers)
{
    TemporaryFolder folder;
    std::string text = ReadBytes(kFixtures + "/srs_trend.txt");
    text.resize(text.find("0.000,"));
    text.reserve(text.size() + 1'000'000 * 48);
    char row[96];
    for (int i = 0; i < 1'000'000; ++i) {
        const int length = std::snprintf(row, sizeof row, "%d.000,   %.2E,   %.2E,   %.2E,  \n", i,
                                         4e-10 * (1.0 + (i % 97) / 97.0), 7e-10 + 1e-15 * i, 5e-11);
        text.append(row, static_cast<std::size_t>(length));
    }
    WriteBytes(folder / "month.txt", text);

    auto document = std::make_shared<CTrendDoc>(services);
    CTrendView view(document);
    view.resize(1000, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    document->Open(folder / "month.txt");
    EXPECT_TRUE(document->Reading());
    // The window paints and takes input meanwhile.
    QTest::mouseMove(&view.Plot(), QPoint(500, 250));
    QCoreApplication::processEvents();
    document->WaitForWork();
    ASSERT_TRUE(document->Set()) << (services.messages.empty() ? "" : services.messages.back());
    ASSERT_EQ(document->Set()->times.size(), 1'000'000u);
    const TrendPlotLayout layout = view.Plot().Layout();
    ASSERT_TRUE(layout.frame);
    for (const TrendPlotLayout::Line& line : layout.lines)
        EXPECT_LE(line.points.size(), 4 * static_cast<int>(std::ceil(layout.frame->width())) + 4);
    view.repaint();
}

}  // namespace
}  // namespace molvane::testing

namespace molvane::testing {
namespace {

// A multi-scan file's series as a trend: a channel per gas, a row per scan,
// computed on the worker; a time on the plot leads back to its scan.
TEST_F(TrendWindow, TheSeriesOfAFileOfScansIsATrendOfItsGases)
{
    RecordingMessageSink sink;
    ElementTable table(sink);
    ExplainOptions options;
    options.gases = &BuiltInGasLibrary();
    options.allGases = true;
    struct Case {
        const char* file;
        std::size_t scans;
        bool clock;
        bool scanNumbers;
    };
    const Case cases[] = {
        {"extorr.csv", 3, true, false},
        {"quadera_scan.asc", 3, false, false},
        {"srs_analog.txt", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto document = std::make_shared<CTrendDoc>(services);
        QSignalSpy opened(document.get(), &CTrendDoc::opened);
        document->OpenSeries(kFixtures + "/" + c.file, table, options);
        EXPECT_TRUE(document->Reading());
        document->WaitForWork();
        ASSERT_EQ(opened.count(), 1);
        ASSERT_TRUE(document->Set());
        EXPECT_TRUE(document->IsSeries());
        EXPECT_EQ(document->Title(), QString(c.file) + " \u2013 series");
        const TrendSet& set = *document->Set();
        EXPECT_EQ(set.times.size(), c.scans);
        ASSERT_FALSE(set.channels.empty());
        EXPECT_EQ(set.start.has_value(), c.clock);
        CTrendView view(document);
        view.resize(900, 500);
        EXPECT_EQ(view.Plot().Data().scanNumbers, c.scanNumbers);
        // The scan of each row's time, back from the plot.
        for (std::size_t row = 0; row < set.times.size(); ++row)
            EXPECT_EQ(document->ScanAt(set.times[row]), static_cast<int>(row) + 1);
    }
    // Extorr's third sweep is cut short before mass 28: CO is unknown there, not 0.
    auto extorr = std::make_shared<CTrendDoc>(services);
    extorr->OpenSeries(kFixtures + "/extorr.csv", table, options);
    extorr->WaitForWork();
    ASSERT_TRUE(extorr->Set());
    ASSERT_EQ(extorr->Set()->channels.front().label, "CO");
    EXPECT_TRUE(std::isnan(extorr->Set()->channels.front().values[2]));
    EXPECT_GT(extorr->Set()->channels.front().values[0], 0.0);
    EXPECT_EQ(extorr->Set()->unit, "Torr");

    CTrendView view(extorr);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy activated(&view.Plot(), &TrendPlot::timeActivated);
    const TrendPlotLayout layout = view.Plot().Layout();
    QTest::mouseDClick(&view.Plot(), Qt::LeftButton, {}, QPoint(static_cast<int>(layout.X(extorr->Set()->times[1])),
                                                                 static_cast<int>(layout.frame->center().y())));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(extorr->ScanAt(activated.last().at(0).toDouble()), 2);
    SaveScreenshot(view, "trend-series.png");
}

}  // namespace
}  // namespace molvane::testing
