// What a new user meets: the first minute after starting the program, and
// the faults found driving it on a real X server, one row each.
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <QDockWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QCheckBox>
#include <QStyle>

#include "gui_support.h"
#include "printed_pdf.h"
#include "scan_fixtures.h"
#include "shell/pattern_panel.h"
#include "shell/window_list_dialog.h"

namespace molvane::testing {
namespace {

// The letter after the single & of a menu text, lower case, or 0 for none.
char Mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;  // a literal &
            continue;
        }
        return static_cast<char>(std::tolower(text[i + 1].toLatin1()));
    }
    return 0;
}

// The letters used twice among the texts, with the texts that share them.
std::vector<std::string> SharedMnemonics(const QStringList& texts)
{
    std::map<char, QStringList> users;
    for (const QString& text : texts) {
        if (const char letter = Mnemonic(text); letter != 0)
            users[letter] << text;
    }
    std::vector<std::string> shared;
    for (const auto& [letter, owners] : users) {
        if (owners.size() > 1)
            shared.push_back(std::string(1, letter) + ": " + owners.join(" | ").toStdString());
    }
    return shared;
}

// Whether some pixel of the rows top to bottom (the middle third of the width) is dark.
bool HasInk(const QImage& image, int top, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = image.width() / 3; x < image.width() * 2 / 3; ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                return true;
        }
    }
    return false;
}

class NewUser : public ProgramTest {
protected:
    // Starts the program as a user does: the frame where the program puts it.
    void StartAsItComes(QStringList arguments = {})
    {
        app = std::make_unique<CMolvaneApp>(services);
        ASSERT_TRUE(app->InitInstance(arguments));
        frame = app->MainFrame();
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        Flush();
    }

    QRect Area() const { return {QPoint(0, 0), frame->MdiArea()->contentsRect().size()}; }

    // Every window wholly inside the area.
    void ExpectWindowsInside(const char* when) const
    {
        for (QMdiSubWindow* window : frame->MdiArea()->subWindowList()) {
            EXPECT_TRUE(Area().contains(window->geometry()))
                << when << ": " << window->windowTitle().toStdString() << " at " << window->x() << ","
                << window->y() << " " << window->width() << "x" << window->height() << " in " << Area().width()
                << "x" << Area().height();
        }
    }

    QLabel* StartHint() const { return ActiveView()->findChild<QLabel*>("startHint"); }
};

TEST_F(NewUser, AFirstStartTakesMostOfTheScreenCentredAndTheNextStartWhereTheFrameWasLeft)
{
    StartAsItComes();
    const QRect screen = frame->screen()->availableGeometry();
    const QRect first = frame->geometry();
    // No larger than the screen; where the window manager puts its frame is its own affair.
    EXPECT_LE(first.width(), screen.width());
    EXPECT_LE(first.height(), screen.height());
    EXPECT_GE(first.width(), screen.width() * 0.85 - 1);
    EXPECT_GE(first.height(), screen.height() * 0.85 - 1);
    EXPECT_NEAR(first.center().x(), screen.center().x(), 2.0);
    EXPECT_NEAR(first.center().y(), screen.center().y(), 2.0);

    // Moved and resized by the user, then closed: the next start puts it back there.
    const QRect left(screen.left() + 20, screen.top() + 30, screen.width() / 2, screen.height() / 2);
    frame->setGeometry(left);
    Flush();
    const QRect kept = frame->geometry();
    frame->close();
    app.reset();
    Flush();
    StartAsItComes();
    EXPECT_EQ(frame->geometry(), kept);
}

TEST_F(NewUser, TheFirstDocumentShowsItsColumnsWhole)
{
    // No selection file: every element is listed, wider than any screen.
    StartAsItComes();
    QMdiSubWindow* window = frame->MdiArea()->currentSubWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(frame->PatternDock()->isHidden());
    // As it comes, then, until the user places it, following the frame's size.
    for (const int width : {0, 760, 850, 940, 1000, 1090, 1180, 1280}) {
        if (width > 0)
            frame->resize(width, 640);
        Flush();
        Settle();
        ExpectWindowsInside("first start");
        // The whole height, and the width up to a column's end: most of the area.
        EXPECT_EQ(window->height(), Area().height()) << width;
        EXPECT_GE(window->width(), Area().width() * 3 / 4) << width;
        // No letter is cut at the window's right edge: the last pixels of every row are white.
        const QImage shot = ActiveView()->viewport()->grab().toImage();
        int cut = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = shot.width() - 3; x < shot.width(); ++x)
                cut += QColor(shot.pixel(x, y)) != QColor(Qt::white) ? 1 : 0;
        }
        EXPECT_EQ(cut, 0) << "pixels of text at the right edge with the frame " << width << " wide";
        // Nor a pair cut in two: in every line of pixels the last mass (red) has its share (grey) after it.
        int split = 0;
        for (int y = 0; y < shot.height(); ++y) {
            int lastRed = -1;
            int lastGrey = -1;
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                    lastRed = x;
                else if (std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8 && c.red() < 170)
                    lastGrey = x;
            }
            split += lastRed > lastGrey ? 1 : 0;
        }
        EXPECT_EQ(split, 0) << "lines of pixels ending in a mass without its share, the frame " << width << " wide";
    }
    SaveScreenshot(*frame, "first-start.png");
}

TEST_F(NewUser, ThePatternPanelYieldsRoomUntilThereIsAPattern)
{
    Start();
    QDockWidget* dock = frame->PatternDock();
    EXPECT_TRUE(dock->isHidden());
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    EXPECT_TRUE(dock->isHidden()) << "an element list has no pattern";

    services.dialogScripts.push_back(CentralPeak("28", "4"));
    Trigger(ID_OPTIONS_SET_CENTER);
    Settle();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_LE(dock->width(), frame->width() * 3 / 10 + 2);
    EXPECT_EQ(frame->PatternPanelWidget()->Shown().title, "H2CN");
    // The window that took the whole area ends where the panel begins.
    ExpectWindowsInside("with the panel");

    // Hidden by the user, the panel stays hidden for the next pattern.
    frame->CommandAction(ID_VIEW_PATTERN)->trigger();
    EXPECT_TRUE(dock->isHidden());
    services.dialogScripts.push_back(CentralPeak("44", "3"));
    Trigger(ID_OPTIONS_SET_CENTER);
    Settle();
    EXPECT_TRUE(dock->isHidden());
}

TEST_F(NewUser, AnEmptyStartSaysWhereToBegin)
{
    Start();
    Settle();
    QLabel* hint = StartHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), CMolvaneView::kStartHint);
    for (const char* command : {"Set Center", "Open Scan"})
        EXPECT_TRUE(hint->text().contains(command)) << command;
    // Beside the report, not over it, and wholly readable.
    const QRect viewport = ActiveView()->viewport()->geometry();
    EXPECT_GT(hint->geometry().top(), viewport.bottom());
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    // Neither printed nor saved: the drawing has no such text.
    RecordingReportPainter drawn;
    ActiveView()->OnDraw(drawn);
    for (const DrawnText& piece : drawn.texts)
        EXPECT_EQ(piece.text.find("To begin"), std::string::npos);

    services.dialogScripts.push_back(CentralPeak("28", "2"));
    Trigger(ID_OPTIONS_SET_CENTER);
    Settle();
    EXPECT_FALSE(hint->isVisible());
}

// The faults a new user met, each with its mend.
class NewUserFault;
struct Fault {
    const char* name;
    void (NewUserFault::*check)();
};

class NewUserFault : public NewUser, public ::testing::WithParamInterface<Fault> {
public:
    void MnemonicsAreUniqueInEveryMenu();
    void MoreWindowsReachesEveryWindow();
    void SelectElementsShowsAtomicNumbers();
    void SelectElementsWorksByKeyboard();
    void NumberFieldsAreSelectedOnEntry();
    void ScanWindowFitsASmallScreen();
    void ExportedPictureNamesFileScanAndUnit();
    void PrintingWrapsALongElementsLine();

protected:
    // The menus now on the menu bar: their titles and each one's items unique.
    void ExpectUniqueMnemonics(const char* state)
    {
        QStringList titles;
        for (QMenu* menu : frame->CurrentMenus()) {
            titles << menu->title();
            Q_EMIT menu->aboutToShow();  // the window list and the recent files fill in
            QStringList items;
            for (const QAction* action : menu->actions()) {
                if (action->isVisible() && !action->isSeparator())
                    items << action->text();
            }
            EXPECT_EQ(SharedMnemonics(items), std::vector<std::string>{})
                << state << ", menu " << menu->title().toStdString();
            Q_EMIT menu->aboutToHide();
        }
        EXPECT_EQ(SharedMnemonics(titles), std::vector<std::string>{}) << state << ", menu bar";
    }

    // Presses key in the open File menu, as after Alt+F.
    void PressInFileMenu(Qt::Key key)
    {
        frame->UpdateCommandUI();
        QMenu* file = frame->CurrentMenus().front();
        file->popup(frame->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        QTest::keyClick(file, key);
        Flush();
    }
};

void NewUserFault::MnemonicsAreUniqueInEveryMenu()
{
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
    WriteBytes(folder / "air.csv", AirLeakScan());
    Start();
    ExpectUniqueMnemonics("a document window");
    // Alt+F, A is Save As, as it always was; O opens a scan.
    services.fileChoices.push_back(std::nullopt);
    PressInFileMenu(Qt::Key_A);
    ASSERT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(services.fileRequests.back().mode, FileDialogRequest::Mode::Save);
    services.fileChoices.push_back(std::nullopt);
    PressInFileMenu(Qt::Key_O);
    ASSERT_EQ(services.fileRequests.size(), 2u);
    EXPECT_EQ(services.fileRequests.back().mode, FileDialogRequest::Mode::Open);
    EXPECT_NE(services.fileRequests.back().filter.find("Scan files"), std::string::npos);

    services.fileChoices.push_back(Choice(folder / "air.csv"));
    Trigger(ID_FILE_OPEN_SCAN);
    ASSERT_NE(frame->ActiveScanView(), nullptr);
    AwaitWork();
    ExpectUniqueMnemonics("a Scan window");
    std::filesystem::copy_file(std::string(MOLVANE_SCAN_FIXTURES) + "/srs_trend.txt", folder / "trend.txt");
    services.fileChoices.push_back(Choice(folder / "trend.txt"));
    Trigger(ID_FILE_OPEN_SCAN);
    ASSERT_NE(frame->ActiveTrendView(), nullptr);
    AwaitWork();
    ExpectUniqueMnemonics("a Trend window");
    // With more windows than the Window menu numbers.
    for (int i = 0; i < 10; ++i)
        Trigger(ID_FILE_NEW);
    ExpectUniqueMnemonics("eleven document windows and a Scan window");
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    ExpectUniqueMnemonics("no window");
    services.messages.clear();
}

void NewUserFault::MoreWindowsReachesEveryWindow()
{
    Start();
    for (int i = 0; i < 8; ++i)
        Trigger(ID_FILE_NEW);
    QMenu* windowMenu = frame->CurrentMenus().at(2);
    Q_EMIT windowMenu->aboutToShow();
    // Nine windows: each has its digit, and there is no more to list.
    EXPECT_EQ(MenuItems(*windowMenu).back(), "&9 MLV_9");

    for (int i = 0; i < 3; ++i)
        Trigger(ID_FILE_NEW);
    Q_EMIT windowMenu->aboutToShow();
    const std::vector<std::string> items = MenuItems(*windowMenu);
    ASSERT_EQ(items.size(), 4u + 1u + 9u + 1u);
    EXPECT_EQ(items[13], "&9 MLV_9");
    EXPECT_EQ(items.back(), "&More Windows...");
    // The active window, the twelfth, is not among the nine.
    for (QAction* action : windowMenu->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();

    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& list = dynamic_cast<CWindowListDlg&>(dialog);
        ASSERT_EQ(list.windowList->count(), 12);
        EXPECT_EQ(list.windowList->item(11)->text(), "MLV_12");
        EXPECT_EQ(list.windowList->currentRow(), 11) << "the active window is the one picked";
        DoubleClickRow(*list.windowList, 9);
    });
    windowMenu->actions().back()->trigger();
    EXPECT_EQ(ActiveView()->windowTitle(), "MLV_10");

    // Back to the twelfth, by OK; Cancel changes nothing.
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& list = dynamic_cast<CWindowListDlg&>(dialog);
        EXPECT_EQ(list.windowList->currentRow(), 9);
        list.windowList->setCurrentRow(11);
        Click(dialog, "OK");
    });
    Q_EMIT windowMenu->aboutToShow();
    windowMenu->actions().back()->trigger();
    EXPECT_EQ(ActiveView()->windowTitle(), "MLV_12");
    services.dialogScripts.push_back(Cancel());
    Q_EMIT windowMenu->aboutToShow();
    windowMenu->actions().back()->trigger();
    EXPECT_EQ(ActiveView()->windowTitle(), "MLV_12");
}

void NewUserFault::SelectElementsShowsAtomicNumbers()
{
    Start();
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& select = dynamic_cast<CSelectElementsDlg&>(dialog);
        // Past element 43, which the built-in list lacks, the numbers are the elements' own.
        const QStringList alphabetic = Rows(*select.availableList);
        for (const char* row : {"Ag\t  47", "Au\t  79", "Ba\t  56", "Ru\t  44", "Tc\t  43"}) {
            const bool expected = std::string(row) != "Tc\t  43";
            EXPECT_EQ(alphabetic.contains(row), expected) << row;
        }
        Click(dialog, "Atom Nr");
        const QStringList byNumber = Rows(*select.availableList);
        EXPECT_TRUE(byNumber.contains("  47\tAg"));
        EXPECT_TRUE(byNumber.contains("  79\tAu"));
        // Still in the order of the numbers.
        int previous = 0;
        for (const QString& row : byNumber) {
            const int number = row.left(4).trimmed().toInt();
            EXPECT_GT(number, previous) << row.toStdString();
            previous = number;
        }
        Click(dialog, "Cancel");
    });
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
}

void NewUserFault::SelectElementsWorksByKeyboard()
{
    Start();
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& select = dynamic_cast<CSelectElementsDlg&>(dialog);
        QApplication::setActiveWindow(&dialog);
        Click(dialog, "Unselect all");
        // Tab goes round every control, the two lists among them.
        FindButton(dialog, "OK")->setFocus();
        std::set<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        EXPECT_TRUE(reached.count(select.availableList));
        EXPECT_TRUE(reached.count(select.activeList));

        // Space or Enter on Available adds its current element; the dialog stays open.
        select.availableList->setFocus();
        select.availableList->setCurrentRow(static_cast<int>(Rows(*select.availableList).indexOf("He\t   2")));
        QTest::keyClick(select.availableList, Qt::Key_Space);
        select.availableList->setCurrentRow(static_cast<int>(Rows(*select.availableList).indexOf("Ne\t  10")));
        QTest::keyClick(select.availableList, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Rows(*select.activeList), (QStringList{"He\t   2", "Ne\t  10"}));
        // On Active they remove it.
        select.activeList->setFocus();
        select.activeList->setCurrentRow(0);
        QTest::keyClick(select.activeList, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Rows(*select.activeList), (QStringList{"Ne\t  10"}));
        Click(dialog, "OK");
    });
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    EXPECT_EQ(app->table.SelectedCount(), 1);
    EXPECT_TRUE(app->table.Slot(app->table.FindBySymbol("Ne")).selected);
}

void NewUserFault::NumberFieldsAreSelectedOnEntry()
{
    Start();
    // Typing into a dialog as it opens replaces the old value in each field it tabs to.
    const auto type = [](QStringList texts) {
        return [texts](ModalDialog& dialog) {
            QApplication::setActiveWindow(&dialog);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                ASSERT_NE(field, nullptr) << dialog.windowTitle().toStdString() << " field " << i;
                QTest::keyClicks(field, texts[i]);
                EXPECT_EQ(field->text(), texts[i]) << dialog.windowTitle().toStdString();
            }
            Click(dialog, "OK");
        };
    };
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    services.dialogScripts.push_back(type({"28", "4"}));
    Trigger(ID_OPTIONS_SET_CENTER);
    EXPECT_EQ(ActiveDocument().centralPeak, 28);
    EXPECT_EQ(ActiveDocument().maxAtoms, 4);
    services.dialogScripts.push_back(type({"3"}));
    Trigger(ID_OPTIONS_ACCURACY);
    EXPECT_EQ(ActiveDocument().accuracy, 3);
    services.dialogScripts.push_back(type({"1e-9"}));
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    services.dialogScripts.push_back(type({"2e-9"}));
    Trigger(ID_OPTIONS_NOISE_FLOOR);
    EXPECT_EQ(services.dialogTitles.back(), "Noise Floor");
}

void NewUserFault::ScanWindowFitsASmallScreen()
{
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
    WriteBytes(folder / "air.csv", AirLeakScan());
    Start();
    frame->resize(800, 600);
    Flush();
    services.fileChoices.push_back(Choice(folder / "air.csv"));
    Trigger(ID_FILE_OPEN_SCAN);
    CScanView* scan = frame->ActiveScanView();
    ASSERT_NE(scan, nullptr);
    AwaitWork();
    Flush();
    Settle();
    SaveScreenshot(*frame, "scan-window-800x600.png");
    // The panel leaves most of the width to the windows.
    EXPECT_TRUE(frame->PatternDock()->isVisible());
    EXPECT_LE(frame->PatternDock()->width(), 800 * 3 / 10 + 2);
    ExpectWindowsInside("800x600");
    // Every setting whole, inside the window.
    const QRect inside = scan->rect();
    for (QWidget* setting : std::initializer_list<QWidget*>{scan->elementsButton, scan->maxAtomsBox,
                                                           scan->noiseFloorButton, scan->doublyChargedBox,
                                                           scan->logScaleBox, scan->summaryLabel}) {
        const QRect place(setting->mapTo(scan, QPoint(0, 0)), setting->size());
        EXPECT_TRUE(setting->isVisible());
        EXPECT_TRUE(inside.contains(place)) << setting->metaObject()->className();
        if (qobject_cast<QAbstractButton*>(setting) != nullptr) {
            EXPECT_GE(setting->width(), setting->sizeHint().width()) << setting->metaObject()->className();
        }
    }
    // Settings that wrapped sit on rows of their own, not over each other.
    const QRect button(scan->elementsButton->mapTo(scan, QPoint(0, 0)), scan->elementsButton->size());
    const QRect floor(scan->noiseFloorButton->mapTo(scan, QPoint(0, 0)), scan->noiseFloorButton->size());
    EXPECT_FALSE(button.intersects(floor));
}

void NewUserFault::ExportedPictureNamesFileScanAndUnit()
{
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
    WriteBytes(folder / "air.csv", AirLeakScan());
    Start({"air.csv"});
    AwaitWork();
    services.messages.clear();
    services.fileChoices = {Choice(folder / "air.svg")};
    Trigger(ID_SCAN_EXPORT_SVG);
    const std::string svg = ReadBytes(folder / "air.svg");
    for (const char* text : {"air.csv, scan 1 of 1", "m/z; intensity in A"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    services.fileChoices = {Choice(folder / "air.png")};
    Trigger(ID_SCAN_EXPORT_PNG);
    const QImage png(QString::fromStdString(folder / "air.png"));
    ASSERT_EQ(png.size(), QSize(1600, 900));
    // The title stands above the legend and the plot, centred.
    EXPECT_TRUE(HasInk(png, 0, 30));
    png.save(QString(MOLVANE_SCREENSHOT_DIR) + "/exported-scan.png");
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

void NewUserFault::PrintingWrapsALongElementsLine()
{
    // Forty elements: a line of symbols wider than the page.
    std::string selection;
    for (int number = 1; number <= 40; ++number)
        selection += std::to_string(number) + "\r\n";
    WriteBytes(folder / "ElementsUsed.dat", selection);
    WriteBytes(folder / "air.csv", AirLeakScan());
    Start({"air.csv"});
    AwaitWork();
    const std::string pdf = folder / "air.pdf";
    services.printDialogScripts.push_back(PrintToPdf(pdf));
    Trigger(ID_FILE_PRINT);
    Trigger(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(services.previewsShown, 1);
    KeepCopy(pdf, "scan-window-forty-elements.pdf");
    if (!HavePdfTools())
        GTEST_SKIP() << kNoPdfTools;
    const std::string html = PdfText(pdf, {"-bbox", "-f", "1", "-l", "1"});
    std::smatch page;
    ASSERT_TRUE(std::regex_search(html, page, std::regex(R"re(<page width="([0-9.]+)")re")));
    const double pageWidth = std::stod(page[1]);
    // Every word on the page, the last element's among them.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    std::set<std::string> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        EXPECT_LE(std::stod((*it)[2]), pageWidth) << (*it)[3];
        words.insert((*it)[3]);
    }
    EXPECT_TRUE(words.count("Zr;")) << "element 40 ends the list";
    EXPECT_TRUE(words.count("charged"));
    services.messages.clear();
}

TEST_P(NewUserFault, IsMended)
{
    (this->*GetParam().check)();
}

// A row by its name in the test's output, not by its bytes.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, NewUserFault,
                         ::testing::Values(Fault{"MnemonicsUniqueInEveryMenu", &NewUserFault::MnemonicsAreUniqueInEveryMenu},
                                           Fault{"MoreWindowsListsEveryWindow", &NewUserFault::MoreWindowsReachesEveryWindow},
                                           Fault{"SelectElementsShowsAtomicNumbers",
                                                 &NewUserFault::SelectElementsShowsAtomicNumbers},
                                           Fault{"SelectElementsByKeyboard", &NewUserFault::SelectElementsWorksByKeyboard},
                                           Fault{"NumberFieldsSelectedOnEntry", &NewUserFault::NumberFieldsAreSelectedOnEntry},
                                           Fault{"ScanWindowAt800x600", &NewUserFault::ScanWindowFitsASmallScreen},
                                           Fault{"ExportedPngNamesFileScanAndUnit",
                                                 &NewUserFault::ExportedPictureNamesFileScanAndUnit},
                                           Fault{"PrintWrapsALongElementsLine", &NewUserFault::PrintingWrapsALongElementsLine}),
                         FaultName);

// The report's lines as printed: words wrap under their label, columns never do.
TEST(WrapLines, WordsWrapUnderTheirLabelAndColumnsStayWhole)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(fixed);
    const int ten = metrics.horizontalAdvance(QString(10, 'x'));
    const struct {
        const char* name;
        QStringList lines;
        int width;
        QStringList expected;
    } cases[] = {
        {"fits", {"Elements: H C N"}, ten * 3, {"Elements: H C N"}},
        {"words under the label",
         {"Elements: H He Li Be B C N O F Ne"},
         ten * 2,
         {"Elements: H He Li Be", "          B C N O F", "          Ne"}},
        {"no label: indented", {"  aaaa bbbb cccc dddd eeee"}, ten, {"  aaaa", "      bbbb", "      cccc", "      dddd", "      eeee"}},
        {"columns kept whole", {"  28   N2    1.00E-10   99%"}, ten, {"  28   N2    1.00E-10   99%"}},
        {"a word wider than the page stands alone", {"Scan: averyveryverylongname x"}, ten, {"Scan:", "      averyveryverylongname", "      x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.lines, metrics, c.width), c.expected) << c.name;
}

}  // namespace
}  // namespace molvane::testing
