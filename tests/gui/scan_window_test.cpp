// The Scan window driven as a user drives it: a scan opened, its species and
// peaks, the candidates of a peak, new settings, exports, the report.
#include <fstream>

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "document/explain_report.h"
#include "document/qt/scan_plot.h"
#include "analysis/valence.h"
#include "gui_support.h"
#include "printed_pdf.h"
#include "scan_fixtures.h"
#include "shell/child_frame.h"
#include "shell/pattern_panel.h"

namespace molvane::testing {
namespace {

int RowOf(const QTableWidget& table, int column, const QString& text)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.item(row, column) && table.item(row, column)->text() == text)
            return row;
    }
    return -1;
}

std::string SelectedText(const QTableWidget& table, int column)
{
    const QList<QTableWidgetItem*> items = table.selectedItems();
    if (items.isEmpty())
        return {};
    return table.item(items.front()->row(), column)->text().toStdString();
}

void DoubleClickCell(QTableWidget& table, int row)
{
    ASSERT_GE(row, 0);
    QTableWidgetItem* item = table.item(row, 0);
    table.scrollToItem(item);
    const QPoint centre = table.visualItemRect(item).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, centre);
}

// The x of a mass's column in the plot.
int PlotX(const ScanPlot& plot, int mass)
{
    const ScanPlotLayout layout = plot.Layout();
    for (std::size_t i = 0; i < layout.barMasses.size(); ++i) {
        if (layout.barMasses[i] == mass)
            return static_cast<int>(layout.bars[i].center().x());
    }
    ADD_FAILURE() << "no column for " << mass;
    return 0;
}

ScriptedPlatformServices::DialogScript NoiseFloor(QString value)
{
    return [=](ModalDialog& dialog) {
        dynamic_cast<CNoiseFloorDlg&>(dialog).floorEdit->setText(value);
        Click(dialog, "OK");
    };
}

class ScanWindow : public ProgramTest {
protected:
    // The folder holds the selection molvane-cli reads too, and the scans.
    void SetUp() override
    {
        ProgramTest::SetUp();
        WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
        WriteBytes(folder / "air.csv", AirLeakScan());
    }

    // Starts the program on the air scan, named as on a command line.
    void StartOnAir()
    {
        Start({"air.csv"});
        ASSERT_NE(Scan(), nullptr);
        AwaitWork();
        ASSERT_TRUE(Doc().Explanation().has_value());
        services.messages.clear();  // the start-up message about the selection file
    }

    // The switch above the plot set as a user sets it: by ions alone, or by gases first.
    void ExplainBy(bool ions)
    {
        Scan()->explainByBox->setCurrentIndex(ions ? 1 : 0);
        AwaitWork();
        ASSERT_EQ(Doc().ExplainedWith().byIons, ions);
    }

    CScanView* Scan() const { return frame->ActiveScanView(); }
    CScanDoc& Doc() const { return Scan()->GetDocument(); }
    QTableWidget& Species() const { return *Scan()->SpeciesTableWidget(); }
    QTableWidget& Peaks() const { return *Scan()->PeaksTableWidget(); }
    int WindowCount() const { return static_cast<int>(frame->MdiArea()->subWindowList().size()); }
};

TEST_F(ScanWindow, OpensFromTheCommandLineAndShowsWhatExplainsTheScan)
{
    StartOnAir();
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle(), "air.csv");
    EXPECT_EQ(frame->windowTitle(), "Molvane - air.csv");
    QStringList menus;
    for (QMenu* menu : frame->CurrentMenus())
        menus << menu->title();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Scan", "&Window", "&Help"}));
    frame->UpdateCommandUI();
    EXPECT_EQ(MenuItems(*frame->CurrentMenus()[0]),
              (std::vector<std::string>{"&New\tCtrl+N", "&Open Scan...", "&Close", "&Save\tCtrl+S", "Save &As...", "-",
                                        "Export Plot as PNG &Image...", "Export Plot as SVG &Drawing...",
                                        "Export Sp&ecies Table...", "Export Pea&ks Table...", "-", "&Print...\tCtrl+P",
                                        "Print Pre&view", "P&rint Setup...", "-", "&1 air.csv", "-", "E&xit"}));
    // Nothing picked yet: no mass to ask about.
    EXPECT_EQ(MenuItems(*frame->CurrentMenus()[2]),
              (std::vector<std::string>{"&Candidates at This Mass\tCtrl+K [grey]", "-", "Select Elements\t<Enter>",
                                        "Noise Floor...", "&Doubly Charged Ions"}));

    // Gases first, as the command line explains; their parts stacked in the plot before the ions'.
    EXPECT_EQ(Scan()->explainByBox->currentText(), "Gases, then leftover ions");
    EXPECT_FALSE(Doc().ExplainedWith().byIons);
    ASSERT_TRUE(Doc().Explanation()->gasesTried);
    EXPECT_EQ(Scan()->Plot()->Data().speciesNames.front(), "N2");
    EXPECT_EQ(Scan()->Plot()->Data().speciesNames.size(),
              Doc().Explanation()->gases.size() + Doc().Explanation()->species.size());
    EXPECT_TRUE(Scan()->summaryLabel->text().contains(" gases and ")) << Scan()->summaryLabel->text().toStdString();

    // By ions alone: N2 first, then O2 and Ar; the unit from the file in the headers.
    ExplainBy(true);
    EXPECT_FALSE(Doc().Explanation()->gasesTried);
    const std::vector<std::string> ions = Column(Species(), 1);
    ASSERT_GE(ions.size(), 3u);
    EXPECT_EQ(ions[0], "N2");
    EXPECT_EQ(ions[1], "O2");
    EXPECT_NE(std::find(ions.begin(), ions.end(), "Ar"), ions.end());
    EXPECT_EQ(Species().horizontalHeaderItem(5)->text(), "Intensity [A]");
    const int row29 = RowOf(Peaks(), 0, "29");
    ASSERT_GE(row29, 0);
    EXPECT_EQ(Peaks().item(row29, 4)->text(), "N2 (isotope) 100%");
    // Where the scan cannot tell ions apart, the table says so.
    bool indistinguishable = false;
    for (const std::string& alternatives : Column(Species(), 7))
        indistinguishable = indistinguishable || alternatives.ends_with("(indistinguishable)");
    EXPECT_TRUE(indistinguishable);

    // The plot stacks each species over the bars, with a legend by formula.
    const ScanPlotData& plot = Scan()->Plot()->Data();
    EXPECT_EQ(plot.unit, "A");
    EXPECT_TRUE(plot.logScale);
    EXPECT_EQ(plot.speciesNames.front(), "N2");
    EXPECT_EQ(plot.columns.size(), 100u);
    EXPECT_GT(plot.noiseFloor, 0.0);
    // The pointer's tip over a column says what explains it.
    const auto column29 = std::find_if(plot.columns.begin(), plot.columns.end(),
                                       [](const ScanPlotData::Column& c) { return c.mass == 29; });
    ASSERT_NE(column29, plot.columns.end());
    EXPECT_TRUE(column29->note.startsWith("29: 5.70E-11 A measured, ")) << column29->note.toStdString();
    EXPECT_TRUE(column29->note.endsWith("\nN2 (isotope) 100%")) << column29->note.toStdString();

    // The Pattern panel shows the strongest species until another is picked.
    EXPECT_EQ(frame->PatternPanelWidget()->Shown().title, "N2");
    SaveScreenshot(*frame, "scan-window-air-log.png");
    Scan()->SetLogScale(false);
    EXPECT_FALSE(Scan()->Plot()->Data().logScale);
    SaveScreenshot(*frame, "scan-window-air-linear.png");
}

TEST_F(ScanWindow, APickInThePlotOrATableIsPickedInTheOthersAndTheKeysMoveIt)
{
    StartOnAir();
    ExplainBy(true);
    ScanPlot& plot = *Scan()->Plot();
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(PlotX(plot, 32), plot.height() / 2));
    EXPECT_EQ(plot.SelectedMass(), 32);
    EXPECT_EQ(SelectedText(Peaks(), 0), "32");
    EXPECT_EQ(SelectedText(Species(), 1), "O2");
    EXPECT_EQ(frame->PatternPanelWidget()->Shown().title, "O2");

    // An isotope peak picks its parent.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(PlotX(plot, 29), plot.height() / 2));
    EXPECT_EQ(SelectedText(Peaks(), 0), "29");
    EXPECT_EQ(SelectedText(Species(), 1), "N2");

    EXPECT_EQ(plot.SelectedSpecies(), 0);

    // A species row picks its m/z in the plot and the Peaks table, also
    // with the table sorted another way.
    Species().sortItems(1, Qt::DescendingOrder);
    Species().selectRow(RowOf(Species(), 1, "Ar"));
    EXPECT_EQ(plot.SelectedMass(), 40);
    EXPECT_EQ(Scan()->SelectedSpecies(), 2);
    EXPECT_EQ(plot.SelectedSpecies(), 2);
    EXPECT_EQ(SelectedText(Peaks(), 0), "40");
    EXPECT_EQ(frame->PatternPanelWidget()->Shown().title, "Ar");

    // A Peaks row picks its mass.
    Peaks().selectRow(RowOf(Peaks(), 0, "18"));
    EXPECT_EQ(plot.SelectedMass(), 18);

    // The arrow keys move the pick along the masses; Tab goes to the tables.
    plot.setFocus();
    QTest::keyClick(&plot, Qt::Key_Right);
    EXPECT_EQ(plot.SelectedMass(), 19);
    EXPECT_EQ(Scan()->SelectedMass(), 19);
    QTest::keyClick(&plot, Qt::Key_Left);
    QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_EQ(Scan()->SelectedMass(), 17);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &Species());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &Peaks());
}

TEST_F(ScanWindow, APeakOpensItsRankedCandidatesOnceAndTheWindowsStayApart)
{
    StartOnAir();
    QMdiSubWindow* scanWindow = frame->MdiArea()->currentSubWindow();
    DoubleClickCell(Peaks(), RowOf(Peaks(), 0, "28"));
    AwaitWork();
    ASSERT_NE(ActiveView(), nullptr) << "no composition document";
    CMolvaneDoc& candidates = ActiveDocument();
    EXPECT_EQ(candidates.centralPeak, 28);
    EXPECT_EQ(candidates.maxAtoms, 10);
    EXPECT_TRUE(candidates.Ranked());
    EXPECT_TRUE(candidates.sortByMatch);
    EXPECT_EQ(candidates.spectrumName, "air.csv");
    EXPECT_EQ(candidates.displayMode, kSolutions);
    EXPECT_GE(candidates.results.resultCount, 3);
    EXPECT_EQ(frame->CommandAction(ID_VIEW_SORT_BY_MATCH)->isChecked(), true);
    EXPECT_EQ(WindowCount(), 2);
    // Titled by the mass, the file and the scan, not "MLV_2"; Save still offers the plain name.
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle().toStdString(), "m/z 28 \u2013 air.csv (scan 1 of 1)");
    EXPECT_TRUE(candidates.GetTitle().startsWith("MLV_"));
    // Only the ions a chemist accepts.
    EXPECT_TRUE(candidates.possibleOnly);
    EXPECT_TRUE(frame->CommandAction(ID_OPTIONS_POSSIBLE_ONLY)->isChecked());

    // Asked again from the scan, the same document comes to the front.
    frame->ActivateWindow(scanWindow);
    ASSERT_NE(Scan(), nullptr);
    Scan()->SelectMass(28);
    Trigger(ID_SCAN_CANDIDATES);
    EXPECT_EQ(WindowCount(), 2);
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_EQ(&ActiveDocument(), &candidates);

    // Ctrl+K on another mass opens another.
    frame->ActivateWindow(scanWindow);
    Scan()->SelectMass(32);
    QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_K));
    AwaitWork();
    EXPECT_EQ(WindowCount(), 3);
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_EQ(ActiveDocument().centralPeak, 32);

    // At 32 C2H8 fits the mass but no chemist's rules: it is left out, and
    // Options, Chemically Possible Only shows every combination again.
    CMolvaneDoc& at32 = ActiveDocument();
    const ValenceRule rule(at32.table);
    for (int i = 0; i < at32.results.resultCount; ++i)
        EXPECT_TRUE(rule.Possible(at32.results.CompositionAt(i))) << i;
    const int possible = at32.results.resultCount;
    Trigger(ID_OPTIONS_POSSIBLE_ONLY);
    AwaitWork();
    EXPECT_FALSE(at32.possibleOnly);
    EXPECT_FALSE(frame->CommandAction(ID_OPTIONS_POSSIBLE_ONLY)->isChecked());
    EXPECT_GT(at32.results.resultCount, possible);
    Trigger(ID_OPTIONS_POSSIBLE_ONLY);
    AwaitWork();
    EXPECT_EQ(at32.results.resultCount, possible);
}

TEST_F(ScanWindow, NewSettingsExplainAgainAndTheReportIsTheCommandLines)
{
    StartOnAir();
    EXPECT_EQ(Doc().Report(), CliExplain(Doc(), {"--explain", "air.csv"}));

    services.dialogScripts.push_back(NoiseFloor("1e-12"));
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    EXPECT_EQ(Doc().ExplainedWith().noiseFloor, 1e-12);
    EXPECT_EQ(Scan()->noiseFloorButton->text().toStdString(), "Noise floor 1.00E-12 A...");
    const std::string report = CliExplain(Doc(), {"--noise-floor", "1e-12", "--explain", "air.csv"});
    EXPECT_EQ(Doc().Report(), report);

    // The atom count from its box, once the typing stops.
    Scan()->maxAtomsBox->setValue(3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Doc().Settings().maxAtoms == 3; }, 3000));
    AwaitWork();
    EXPECT_EQ(Doc().Report(), CliExplain(Doc(), {"--noise-floor", "1e-12", "--max-atoms", "3", "--explain", "air.csv"}));
    Trigger(ID_SCAN_DOUBLY_CHARGED);
    EXPECT_TRUE(Doc().ExplainedWith().doublyCharged);
    EXPECT_TRUE(frame->CommandAction(ID_SCAN_DOUBLY_CHARGED)->isChecked());

    // Save asks for a name the first time, then writes there again.
    services.fileChoices = {Choice(folder / "air-report.txt")};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(folder / "air-report.txt"),
              CliExplain(Doc(), {"--noise-floor", "1e-12", "--max-atoms", "3", "--doubly-charged", "--explain", "air.csv"}));
    Trigger(ID_SCAN_DOUBLY_CHARGED);
    QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_S));
    AwaitWork();
    EXPECT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(ReadBytes(folder / "air-report.txt"),
              CliExplain(Doc(), {"--noise-floor", "1e-12", "--max-atoms", "3", "--explain", "air.csv"}));
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// Gases first or ions alone: the switch explains again, and the saved
// report is the command line's with the same settings, --ions for ions.
TEST_F(ScanWindow, TheSwitchExplainsByGasesOrIonsAndTheSavedReportIsTheCommandLines)
{
    StartOnAir();
    const struct {
        bool ions;
        QString shown;
        QStringList arguments;
        bool gasLines;
    } cases[] = {
        {false, "Gases, then leftover ions", {"--explain", "air.csv"}, true},
        {true, "Ions alone", {"--ions", "--explain", "air.csv"}, false},
        {false, "Gases, then leftover ions", {"--explain", "air.csv"}, true},
    };
    std::string previous;
    int saves = 0;
    for (const auto& c : cases) {
        ExplainBy(c.ions);
        EXPECT_EQ(Scan()->explainByBox->currentText(), c.shown);
        const std::string path = folder / ("air-report-" + std::to_string(++saves) + ".txt");
        services.fileChoices = {Choice(path)};
        Trigger(ID_FILE_SAVE_AS);
        const std::string saved = ReadBytes(path);
        EXPECT_TRUE(saved == CliExplain(c.arguments)) << c.ions;
        EXPECT_TRUE(saved == Doc().Report()) << c.ions;
        EXPECT_EQ(saved.find("Gas library: built-in") != std::string::npos, c.gasLines) << c.ions;
        EXPECT_EQ(saved.find("Leftover ions:") != std::string::npos, c.gasLines) << c.ions;
        EXPECT_TRUE(saved != previous) << c.ions;
        previous = saved;
    }
    // The switch stays with the other settings: a new noise floor keeps ions alone.
    ExplainBy(true);
    services.dialogScripts.push_back(NoiseFloor("1e-12"));
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    AwaitWork();
    EXPECT_TRUE(Doc().ExplainedWith().byIons);
    EXPECT_EQ(Doc().Report(), CliExplain({"--ions", "--noise-floor", "1e-12", "--explain", "air.csv"}));
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// The Report tab shows the text that Save writes, and follows the switch.
TEST_F(ScanWindow, TheReportTabShowsWhatSaveWrites)
{
    StartOnAir();
    ASSERT_EQ(Scan()->pages->count(), 2);
    EXPECT_EQ(Scan()->pages->tabText(1), "&Report");
    QTest::keyClick(Scan(), Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(Scan()->pages->currentWidget(), Scan()->reportText);
    SaveScreenshot(*frame, "scan-window-report.png");
    for (const bool ions : {false, true}) {
        ExplainBy(ions);
        const std::string path = folder / (ions ? "ions.txt" : "gases.txt");
        services.fileChoices = {Choice(path)};
        Trigger(ID_FILE_SAVE_AS);
        QString saved = QString::fromStdString(ReadBytes(path));
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(Scan()->reportText->toPlainText() == saved.replace("\r\n", "\n")) << ions;
        EXPECT_EQ(Scan()->reportText->toPlainText().contains("Leftover ions:"), !ions);
    }
    QTest::keyClick(Scan(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(Scan()->pages->currentIndex(), 0);
}

// With no selection file the selection is the untouched default: the
// leftover ions come from the elements vacuum systems hold and every gas
// may take part, as on the command line in the same folder. A selection
// the user makes is no default any more.
TEST_F(ScanWindow, TheUntouchedDefaultSelectionExplainsAsTheCommandLineDoes)
{
    std::filesystem::remove(folder / "ElementsUsed.dat");
    StartOnAir();
    EXPECT_TRUE(Doc().ExplainedWithDefaultElements());
    EXPECT_EQ(Scan()->elementsButton->text(), "Elements: none chosen...");
    const QString said = "No selection given: the leftover ions come from the elements vacuum systems hold "
                         "(H He C N O F Ne Si P S Cl Ar Kr Xe)";
    SaveScreenshot(*frame, "scan-window-default-selection.png");
    for (const bool ions : {false, true}) {
        ExplainBy(ions);
        // The summary says so, and that every gas may take part where gases are tried.
        const QString summary = Scan()->summaryLabel->text();
        EXPECT_TRUE(summary.startsWith(said + (ions ? ". " : ", and every library gas may take part. ")))
            << summary.toStdString();
        const std::string report = Doc().Report();
        EXPECT_EQ(report, CliExplain(Doc(), {"--explain", "air.csv"})) << ions;
        EXPECT_NE(report.find("Elements (none selected: those vacuum systems hold): H He C N O F Ne Si P S Cl Ar Kr Xe;"),
                  std::string::npos)
            << report;
    }
    // The shared selection itself stays every element, for the other windows.
    EXPECT_TRUE(SelectedSymbols(Doc().elements.table).starts_with("H He Li Be B C N O F Ne Na"));

    services.dialogScripts.push_back([](ModalDialog& dialog) { Click(dialog, "OK"); });
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    AwaitWork();
    EXPECT_FALSE(Doc().ExplainedWithDefaultElements());
    EXPECT_NE(Doc().Report().find("\r\nElements: H He Li"), std::string::npos) << Doc().Report();
    EXPECT_FALSE(Scan()->summaryLabel->text().contains("No selection given"));
    EXPECT_EQ(Scan()->elementsButton->text(), "Elements: 91 selected...");
}

// The Gases table and the verdict line above the plot, for an air leak read
// in Torr (partial pressures with their deviation and unit), a saturated
// argon scan (a lower bound, marked "≥", with no deviation) and an unbaked
// chamber whose trace at 28 is N2 or CO. By ions alone both are empty.
TEST_F(ScanWindow, TheGasesTableAndTheVerdictLineSayWhatIsInTheChamber)
{
    WriteBytes(folder / "air-torr.csv", AirLeakInTorrScan());
    WriteBytes(folder / "unbaked.csv", UnbakedScan());
    const std::string saturated = std::string(MOLVANE_REAL_SCANS_DIR) + "/quadstar-sac/test.sac";
    const struct {
        std::string file;
        std::vector<std::string> formulas;  // the Gases table's, in order
        QString verdicts;
        bool pressure;  // the scan's unit is one
        std::string evidence;  // a line of the last column
    } cases[] = {
        {"air-torr.csv", {"N2", "O2", "H2O", "Ar", "CO2"}, "Verdicts: Air leak: N2/O2 3.7, Ar/N2 0.011", true,
         "CO2 rather than nitrous oxide, not decided: 30 and 44 speak for CO2, 12 speaks for nitrous oxide"},
        {saturated, {"Ar", "H2O", "CO", "O2"},
         "Verdicts: Saturated: 40 read past the detector's range; what explains it is a lower bound", false,
         "CO rather than nitrogen, not decided: 14 and 28 speak for CO, 12 speaks for nitrogen"},
        {"unbaked.csv", {"H2O", "H2", "Ar", "CO"}, "Verdicts: Water: 63% of the pressure (an unbaked system)", false,
         "CO or N2: 12, 14 and 16 are within the noise"},
    };
    Start({});
    services.messages.clear();  // the start-up message about the selection file
    for (const auto& c : cases) {
        if (!std::filesystem::exists(c.file)) {
            ADD_FAILURE() << "no " << c.file;
            continue;
        }
        services.fileChoices = {Choice(c.file)};
        Trigger(ID_FILE_OPEN_SCAN);
        AwaitWork();
        ASSERT_NE(Scan(), nullptr) << c.file;
        const ScanExplanation& explanation = *Doc().Explanation();
        QTableWidget& gases = *Scan()->GasesTableWidget();
        EXPECT_TRUE(Scan()->GasesTableWidget()->isVisibleTo(Scan())) << c.file;
        EXPECT_EQ(Column(gases, 2), c.formulas) << c.file;
        // The main gases show whole under their header, however the window is split.
        QApplication::processEvents();
        EXPECT_GE(gases.viewport()->height(), 3 * gases.rowHeight(0)) << c.file;
        EXPECT_EQ(Scan()->verdictLabel->text(), c.verdicts) << c.file;
        const int share = c.pressure ? 5 : 4;
        EXPECT_EQ(gases.horizontalHeaderItem(4)->text(),
                  c.pressure ? "Partial pressure (N2-equivalent)" : "Pressure share") << c.file;
        for (int row = 0; row < gases.rowCount(); ++row) {
            const ExplainedGas& gas = explanation.gases[static_cast<std::size_t>(row)];
            EXPECT_EQ(gases.item(row, 1)->text().toStdString(), gas.name);
            const std::string shareText = gases.item(row, share)->text().toStdString();
            if (gas.lowerBound) {
                EXPECT_EQ(shareText, "\u2265 " + PercentText(gas.pressureShare)) << c.file;
            } else {
                EXPECT_EQ(shareText, PercentText(gas.pressureShare) + " \u00b1 " + PercentText(gas.pressureShareSigma))
                    << c.file;
            }
            if (c.pressure) {
                EXPECT_EQ(gases.item(row, 4)->text().toStdString(),
                          ScientificText(gas.pressure) + " \u00b1 " + ScientificText(gas.pressureSigma) + " Torr");
            }
        }
        const std::vector<std::string> evidence = Column(gases, share + 1);
        EXPECT_NE(std::find(evidence.begin(), evidence.end(), c.evidence), evidence.end()) << c.file;
        // The saturated argon is a lower bound, and only it; its mass is
        // hatched in the plot and said to be saturated in its tip and the legend.
        EXPECT_EQ(explanation.gases.front().lowerBound, c.file == saturated);
        const ScanPlotData& plot = Scan()->Plot()->Data();
        for (const ScanPlotData::Column& column : plot.columns) {
            // Every mass read past the range (test.sac's 0 too, which is no peak), the saturated peaks among them.
            const bool past = Doc().Spectrum().Overflowed(column.mass);
            if (std::binary_search(explanation.saturated.begin(), explanation.saturated.end(), column.mass)) {
                EXPECT_TRUE(past) << column.mass;
            }
            EXPECT_EQ(column.saturated, past) << column.mass;
            EXPECT_EQ(column.note.contains("\nSaturated: "), past) << column.mass;
        }
        EXPECT_EQ(explanation.saturated, c.file == saturated ? std::vector<int>{40} : std::vector<int>{});
        EXPECT_EQ(Scan()->Plot()->Layout().legend.back().name.text == "saturated", c.file == saturated);
        // The gases' parts come first in the plot, named by formula.
        EXPECT_EQ(plot.speciesNames.front().toStdString(), c.formulas.front());
        SaveScreenshot(*frame, QString("scan-window-gases-%1.png").arg(QFileInfo(QString::fromStdString(c.file)).baseName()));

        // A gas's row picks its m/z, and its part in the plot.
        gases.selectRow(0);
        EXPECT_EQ(Scan()->SelectedMass(), explanation.gases.front().mz);
        EXPECT_EQ(Scan()->Plot()->SelectedSpecies(), 0);

        ExplainBy(true);
        EXPECT_FALSE(Scan()->GasesTableWidget()->isVisibleTo(Scan()));
        EXPECT_EQ(Scan()->verdictLabel->text(), "");
        EXPECT_EQ(Scan()->GasesTableWidget()->rowCount(), 0);
        ExplainBy(false);
        EXPECT_EQ(Scan()->verdictLabel->text(), c.verdicts);
    }
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// The Noise Floor dialog says what an empty field does in the window that
// asks, and in the unit of its spectrum: the Scan window estimates the floor
// from the quiet masses, a composition document takes the smallest reading.
TEST_F(ScanWindow, TheNoiseFloorDialogSpeaksForTheWindowThatAsks)
{
    StartOnAir();
    std::vector<std::vector<std::string>> shown;  // label, hint, placeholder
    const auto look = [&shown](ModalDialog& dialog) {
        const auto& floor = dynamic_cast<CNoiseFloorDlg&>(dialog);
        shown.push_back({floor.floorLabel->text().toStdString(), floor.hintLabel->text().toStdString(),
                         floor.floorEdit->placeholderText().toStdString()});
        Click(dialog, "Cancel");
    };
    services.dialogScripts.push_back(look);
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    // The candidates of a peak, ranked against the scan.
    Scan()->SelectMass(28);
    Trigger(ID_SCAN_CANDIDATES);
    AwaitWork();
    ASSERT_NE(ActiveView(), nullptr);
    services.dialogScripts.push_back(look);
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    // A scan that names no unit, and a document with no spectrum.
    std::string bare = AirLeakScan();
    bare.erase(0, bare.find('\n') + 1);
    WriteBytes(folder / "bare.txt", bare);
    services.fileChoices = {Choice(folder / "bare.txt")};
    Trigger(ID_FILE_OPEN_SCAN);
    AwaitWork();
    ASSERT_NE(Scan(), nullptr);
    ASSERT_EQ(Doc().Spectrum().unit, "");
    services.dialogScripts.push_back(look);
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    Trigger(ID_FILE_NEW);
    services.dialogScripts.push_back(look);
    Trigger(ID_OPTIONS_NOISE_FLOOR);

    const std::string counts = "Differences below this intensity do not count.\n";
    const std::string estimated = counts + "Leave it empty to have it estimated from the quiet masses.";
    const std::string smallest = counts + "Leave it empty to use the smallest intensity in the spectrum.";
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"Noise floor (A)", estimated, "estimated"},
                         {"Noise floor (A)", smallest, "smallest in the spectrum"},
                         {"Noise floor", estimated, "estimated"},
                         {"Noise floor", smallest, "smallest in the spectrum"},
                     }));
    EXPECT_EQ(services.noiseFloorQuestions, (std::vector<NoiseFloorQuestion>{{kExplainNoiseFloor, "A"},
                                                                             {kRankingNoiseFloor, "A"},
                                                                             {kExplainNoiseFloor, ""},
                                                                             {kRankingNoiseFloor, ""}}));
    EXPECT_TRUE(services.unexpected.empty()) << services.unexpected.front();
}

TEST_F(ScanWindow, AFileOfSeveralScansNamesTheOneShownAndExplainsAnother)
{
    std::filesystem::copy_file(std::string(MOLVANE_SCAN_FIXTURES) + "/quadera_scan.asc", folder / "quadera.asc");
    Start({"quadera.asc"});
    ASSERT_NE(Scan(), nullptr);
    AwaitWork();
    // The last complete scan first, as the command line takes it.
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle(), "quadera.asc (scan 2 of 3)");
    EXPECT_TRUE(Scan()->scanBox->isVisibleTo(Scan()));
    EXPECT_EQ(Scan()->scanBox->value(), 2);
    EXPECT_EQ(Doc().Report(), CliExplain(Doc(), {"--explain", "quadera.asc"}));

    // While another is read, the scan shown stays, and the window says which it reads.
    ScanSettings first = Doc().Settings();
    first.scan = 1;
    Doc().SetSettings(first);
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle(), "quadera.asc (scan 2 of 3)");
    EXPECT_EQ(Scan()->scanBox->value(), 1);
    EXPECT_TRUE(Scan()->summaryLabel->text().endsWith(" Reading scan 1...")) << Scan()->summaryLabel->text().toStdString();
    Doc().OnCancelWork();
    AwaitWork();
    EXPECT_EQ(Scan()->scanBox->value(), 2);
    EXPECT_EQ(Doc().Report(), CliExplain(Doc(), {"--explain", "quadera.asc"}));

    Scan()->scanBox->setValue(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Doc().Spectrum().scanIndex == 1; }, 3000));
    AwaitWork();
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle(), "quadera.asc (scan 1 of 3)");
    EXPECT_EQ(frame->windowTitle(), "Molvane - quadera.asc (scan 1 of 3)");
    EXPECT_EQ(Doc().Report(), CliExplain(Doc(), {"--scan", "1", "--explain", "quadera.asc"}));

    // A file of one scan has no scan to choose.
    services.fileChoices = {Choice(folder / "air.csv")};
    Trigger(ID_FILE_OPEN_SCAN);
    EXPECT_FALSE(Scan()->scanBox->isVisibleTo(Scan()));
}

TEST_F(ScanWindow, ExportsThePlotAndTheTables)
{
    StartOnAir();
    ExplainBy(true);
    services.fileChoices = {Choice(folder / "air.png")};
    Trigger(ID_SCAN_EXPORT_PNG);
    EXPECT_EQ(QImage(QString::fromStdString(folder / "air.png")).size(), QSize(1600, 900));
    services.fileChoices = {Choice(folder / "air.svg")};
    Trigger(ID_SCAN_EXPORT_SVG);
    const std::string svg = ReadBytes(folder / "air.svg");
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
    EXPECT_NE(svg.find("N2"), std::string::npos);
    // The dialog offers a name beside the scan.
    ASSERT_EQ(services.fileRequests.size(), 2u);
    EXPECT_EQ(services.fileRequests[0].initialName, folder / "air-plot.png");

    services.fileChoices = {Choice(folder / "species.csv")};
    Trigger(ID_SCAN_EXPORT_SPECIES);
    const std::string species = ReadBytes(folder / "species.csv");
    EXPECT_TRUE(species.starts_with("#,Ion,Charge,Mass,m/z,Intensity [A],Share,Alternatives\r\n")) << species;
    // Numbers at full precision, as a spreadsheet reads them.
    const ExplainedSpecies& n2 = Doc().Explanation()->species.front();
    EXPECT_NE(species.find("\r\n1,N2,1,28,28,"), std::string::npos) << species;
    EXPECT_DOUBLE_EQ(std::stod(species.substr(species.find("1,N2,1,28,28,") + 13)), n2.intensity);

    services.fileChoices = {Choice(folder / "peaks.csv")};
    Trigger(ID_SCAN_EXPORT_PEAKS);
    const std::string peaks = ReadBytes(folder / "peaks.csv");
    EXPECT_TRUE(peaks.starts_with("m/z,Measured [A],Fitted [A],Residual [A],Explained by\r\n")) << peaks;
    EXPECT_NE(peaks.find(",N2 (isotope) 100%\r\n"), std::string::npos);
    // A text with a comma is quoted whole: the last field of m/z 17's line.
    const std::size_t row17 = peaks.find("\r\n17,");
    ASSERT_NE(row17, std::string::npos) << peaks;
    const std::string line17 = peaks.substr(row17 + 2, peaks.find("\r\n", row17 + 2) - (row17 + 2));
    EXPECT_TRUE(line17.ends_with(",\"HO 100%, O (isotope) <1%\"")) << line17;
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

TEST_F(ScanWindow, TheScanFileIsNeverWrittenAndAFailedWriteKeepsTheOldFile)
{
    StartOnAir();
    const std::string scan = ReadBytes(folder / "air.csv");
    // The scan itself, under another spelling: another name is asked for.
    services.fileChoices = {Choice(folder / "./air.csv"), Choice(folder / "report.txt")};
    Trigger(ID_FILE_SAVE_AS);
    // Refused before anything asks whether to replace it.
    EXPECT_TRUE(services.questions.empty());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], folder / "./air.csv" + " is the scan being explained.\nChoose another name for the report.");
    EXPECT_EQ(ReadBytes(folder / "air.csv"), scan);
    EXPECT_EQ(ReadBytes(folder / "report.txt"), Doc().Report());
    services.fileChoices = {Choice(folder / "air.csv")};
    services.fileChoices.push_back(std::nullopt);
    Trigger(ID_SCAN_EXPORT_PEAKS);
    EXPECT_EQ(ReadBytes(folder / "air.csv"), scan);
    services.messages.clear();

    WriteFailures failures(folder, "new.txt", "old.txt", "the old report");
    for (const WriteFailures::Case& failure : failures.cases) {
        if (!WriteFailures::Applies(failure))
            continue;
        SCOPED_TRACE(failure.path);
        for (const int command : {ID_FILE_SAVE_AS, ID_SCAN_EXPORT_PNG, ID_SCAN_EXPORT_SPECIES}) {
            services.messages.clear();
            services.fileChoices = {Choice(failure.path)};
            // An existing file is offered for replacing first.
            if (std::filesystem::exists(failure.path))
                services.yesNoAnswers = {true};
            Trigger(command);
            ASSERT_EQ(services.messages.size(), 1u) << command;
            EXPECT_EQ(services.messages[0], failure.path + " could not be saved.\n" + failure.reason) << command;
        }
    }
    EXPECT_EQ(ReadBytes(folder / "locked/old.txt"), "the old report");
    // Save still writes where the report was saved last.
    EXPECT_EQ(Doc().ReportPath(), folder / "report.txt");
}

TEST_F(ScanWindow, ABadFileIsRefusedWithTheReadersReasonAndNothingChanges)
{
    Start();
    ASSERT_EQ(WindowCount(), 1);
    WriteBytes(folder / "broken.csv", "Mass,Current\n1,2e-12\n2,oops\n");
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"broken.csv", "Line 3 could not be read"},
        {"missing.csv", "could not be"},
        // Told to be no scan as opening it by name tells it, before any window opens.
        {"ElementsUsed.dat",
         " is not a scan.\nIts first lines hold neither mass and intensity pairs nor a layout Molvane reads."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.clear();
        services.fileChoices = {Choice(folder / c.name)};
        Trigger(ID_FILE_OPEN_SCAN);
        Flush();
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_TRUE(services.messages[0].starts_with(folder / c.name)) << services.messages[0];
        EXPECT_NE(services.messages[0].find(c.reason), std::string::npos) << services.messages[0];
        EXPECT_EQ(WindowCount(), 1);
        EXPECT_TRUE(app->recentFiles.Files().isEmpty());
    }
    // A file in the recent files that no longer reads leaves them.
    WriteBytes(folder / "gone-bad.csv", "Mass,Current\n1,2e-12\n");
    app->recentFiles.Add(QString::fromStdString(folder / "gone-bad.csv"));
    WriteBytes(folder / "gone-bad.csv", "Mass,Current\n1,2e-12\n2,oops\n");
    services.messages.clear();
    app->OnOpenRecentFile(0);
    AwaitWork();
    Flush();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("Line 3 could not be read"), std::string::npos);
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_TRUE(app->recentFiles.Files().isEmpty());
}

// The Scan window opens at once and reads its file on the worker thread:
// titled with the file, it says it reads it, in its plot, its summary and
// the status bar, while the program goes on. The file joins the recent
// files once it is read; opened again meanwhile, its window comes to the front.
TEST_F(ScanWindow, OpensAtOnceAndReadsTheFileOnTheWorker)
{
    Start();
    services.messages.clear();  // the start-up message about the selection file
    ScanPipe pipe(folder / "slow.csv");
    app->OpenScanFile(QString::fromStdString(pipe.Path()));
    EXPECT_EQ(WindowCount(), 2);
    ASSERT_NE(Scan(), nullptr);
    EXPECT_EQ(frame->MdiArea()->currentSubWindow()->windowTitle(), "slow.csv");
    EXPECT_EQ(Scan()->summaryLabel->text(), "Reading slow.csv...");
    ASSERT_TRUE(Scan()->Plot()->Layout().emptyText.has_value());
    EXPECT_EQ(Scan()->Plot()->Layout().emptyText->text, "Reading slow.csv...");
    EXPECT_TRUE(QTest::qWaitFor([this] { return frame->ProgressBar()->isVisible(); }, 5000));
    EXPECT_EQ(frame->Pane(0)->text(), "Reading slow.csv; Esc stops");
    frame->UpdateCommandUI();
    for (const int command : {ID_SCAN_EXPORT_PNG, ID_FILE_PRINT, ID_FILE_SAVE})
        EXPECT_FALSE(frame->CommandAction(command)->isEnabled()) << command;
    EXPECT_TRUE(frame->CommandAction(ID_ANALYSIS_CANCEL)->isEnabled());
    // By name, it is found as the file being read, not looked into again.
    EXPECT_TRUE(app->OpenFile(QString::fromStdString(pipe.Path())));
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_TRUE(app->recentFiles.Files().isEmpty());

    pipe.Write(AirLeakScan());
    EXPECT_TRUE(QTest::qWaitFor([this] { return Doc().HasScan(); }, 5000));
    AwaitWork();
    EXPECT_EQ(Column(Species(), 1).front(), "N2");
    EXPECT_EQ(app->recentFiles.Files(), QStringList{QString::fromStdString(pipe.Path())});
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->CommandAction(ID_SCAN_EXPORT_PNG)->isEnabled());
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// Esc stops the read of a large file: its window closes and nothing is said.
TEST_F(ScanWindow, EscStopsTheReadAndTheWindowCloses)
{
    Start();
    services.messages.clear();  // the start-up message about the selection file
    WriteBytes(folder / "large.csv", LargeScan(400000));
    services.fileChoices = {Choice(folder / "large.csv")};
    frame->CommandAction(ID_FILE_OPEN_SCAN)->trigger();
    ASSERT_NE(Scan(), nullptr);
    ASSERT_TRUE(Doc().Reading());
    QTest::keyClick(frame, Qt::Key_Escape);
    AwaitWork();
    Flush();
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    EXPECT_TRUE(app->recentFiles.Files().isEmpty());
    EXPECT_FALSE(frame->ProgressBar()->isVisible());
}

// The program started on a file that cannot be read ends, as it did before
// the read went to the worker.
TEST_F(ScanWindow, StartedOnAScanThatCannotBeReadTheProgramEnds)
{
    WriteBytes(folder / "broken.csv", "Mass,Current\n1,2e-12\n2,oops\n");
    app = std::make_unique<CMolvaneApp>(services);
    EXPECT_FALSE(app->InitInstance({"broken.csv"}));
    ASSERT_FALSE(services.messages.empty());
    EXPECT_EQ(services.messages.back(),
              "broken.csv could not be read.\nLine 3 could not be read: \"2,oops\". The intensity \"oops\" is not a number.");
}

TEST_F(ScanWindow, OpensFromTheMenuAndTheRecentFilesOnce)
{
    Start();
    services.fileChoices = {Choice(folder / "air.csv")};
    Trigger(ID_FILE_OPEN_SCAN);
    ASSERT_NE(Scan(), nullptr);
    EXPECT_EQ(WindowCount(), 2);
    ASSERT_EQ(app->recentFiles.Files().size(), 1);
    // An element selection still opens as a document.
    app->OpenFile(QString::fromStdString(folder / "ElementsUsed.dat"));
    EXPECT_NE(ActiveView(), nullptr);
    EXPECT_EQ(WindowCount(), 3);
    // The scan from the recent-file list comes to the front, not opened twice.
    const int scanEntry = static_cast<int>(app->recentFiles.Files().indexOf(QString::fromStdString(folder / "air.csv")));
    ASSERT_GE(scanEntry, 0);
    app->OnOpenRecentFile(scanEntry);
    EXPECT_NE(Scan(), nullptr);
    EXPECT_EQ(WindowCount(), 3);
    // Listed in the Window menu like any other.
    QMenu* windows = frame->CurrentMenus()[3];
    ASSERT_EQ(windows->title(), "&Window");
    Q_EMIT windows->aboutToShow();
    const std::vector<std::string> items = MenuItems(*windows);
    EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
              (std::vector<std::string>{"&1 MLV_1", "&2 air.csv", "&3 ElementsUsed.dat"}));
    EXPECT_FALSE(frame->CommandAction(ID_WINDOW_NEW)->isEnabled());
    Trigger(ID_FILE_CLOSE);
    Flush();
    EXPECT_EQ(WindowCount(), 2);
}

TEST_F(ScanWindow, EscStopsANewExplanationAndTheLastCompleteOneStays)
{
    WriteBytes(folder / "wide.csv", WideScan());
    Start({"wide.csv"});
    ASSERT_NE(Scan(), nullptr);
    AwaitWork();
    const std::string report = Doc().Report();
    const int species = Species().rowCount();
    // Every element and many atoms: far from done when Esc comes.
    services.dialogScripts.push_back([](ModalDialog& dialog) { Click(dialog, "Select all"); Click(dialog, "OK"); });
    frame->CommandAction(ID_OPTIONS_SELECT_ELEMENTS)->trigger();
    ASSERT_TRUE(Doc().Busy());
    Scan()->maxAtomsBox->setValue(60);
    // Doubly charged ions too: the switch applies the typed count with it at once.
    frame->CommandAction(ID_SCAN_DOUBLY_CHARGED)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Doc().Settings().maxAtoms == 60; }, 3000));
    // The window answers meanwhile, and the status bar shows the work.
    ASSERT_TRUE(QTest::qWaitFor([this] { return frame->ProgressBar()->isVisible(); }, 3000));
    EXPECT_EQ(frame->Pane(0)->text(), "Explaining the scan; Esc stops");
    EXPECT_TRUE(frame->CancelButton()->isVisible());
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->CommandAction(ID_ANALYSIS_CANCEL)->isEnabled());
    QTest::keyClick(frame, Qt::Key_Escape);
    AwaitWork();
    EXPECT_FALSE(Doc().Busy());
    EXPECT_EQ(Doc().Report(), report);
    EXPECT_EQ(Species().rowCount(), species);
    // The selection in use is the new one, counted on the button.
    EXPECT_TRUE(Scan()->elementsButton->text().endsWith(" selected...")) << Scan()->elementsButton->text().toStdString();
}

TEST_F(ScanWindow, PrintsThePlotAndTheReport)
{
    StartOnAir();
    const std::string pdf = folder / "air.pdf";
    services.printDialogScripts.push_back(PrintToPdf(pdf));
    Trigger(ID_FILE_PRINT);
    ASSERT_EQ(services.printDialogsShown, 1);
    const std::string printed = ReadBytes(pdf);
    EXPECT_TRUE(printed.starts_with("%PDF"));
    KeepCopy(pdf, "scan-window-air.pdf");
    Trigger(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(services.previewsShown, 1);

    if (!HavePdfTools())
        GTEST_SKIP() << kNoPdfTools;
    const std::string words = PdfText(pdf, {"-layout"});
    for (const char* expected : {"air.csv", "nitrogen", "Leftover ions:", "Unexplained:"})
        EXPECT_NE(words.find(expected), std::string::npos) << expected << " in\n" << words;
}

TEST_F(ScanWindow, ChlorineAndAZoomedRange)
{
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n17\r\n18\r\n");
    WriteBytes(folder / "chlorine.csv", ChlorineScan());
    Start({"chlorine.csv"});
    ASSERT_NE(Scan(), nullptr);
    AwaitWork();
    ExplainBy(true);
    const std::vector<std::string> ions = Column(Species(), 1);
    EXPECT_NE(std::find(ions.begin(), ions.end(), "Cl2"), ions.end());
    EXPECT_NE(std::find(ions.begin(), ions.end(), "HCl"), ions.end());
    const int row72 = RowOf(Peaks(), 0, "72");
    ASSERT_GE(row72, 0);
    EXPECT_EQ(Peaks().item(row72, 4)->text(), "Cl2 (isotope) 100%");
    SaveScreenshot(*frame, "scan-window-chlorine.png");

    Scan()->Plot()->Zoom(30, 42);
    Scan()->SelectMass(36);
    EXPECT_EQ(Scan()->Plot()->Layout().barMasses.front(), 30);
    SaveScreenshot(*frame, "scan-window-zoomed.png");
    // A new explanation keeps the zoom.
    services.dialogScripts.push_back(NoiseFloor("1e-13"));
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    EXPECT_EQ(Scan()->Plot()->Layout().barMasses.front(), 30);
    EXPECT_EQ(Scan()->SelectedMass(), 36);
}

}  // namespace
}  // namespace molvane::testing
