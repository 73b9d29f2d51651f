// Searches and rankings run on a worker thread: the windows answer
// meanwhile, the status bar shows the progress of long work only, Esc stops
// it, and closing or quitting during it is safe.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QToolButton>

#include "document/match_text.h"
#include "document/qt/background_work.h"
#include "gui_support.h"

namespace molvane::testing {
namespace {

// Something at 450 and its neighbours: with every element and up to 14
// atoms, far more compositions than can be scored in a moment.
constexpr std::string_view kHeavyPeak =
    "Mass [amu],Ion Current [A]\r\n"
    "448.00,1.0E-13\r\n"
    "449.00,1.0E-13\r\n"
    "450.00,1.0E-09\r\n"
    "451.00,2.0E-10\r\n"
    "452.00,5.0E-11\r\n";

class AnalysisWork : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        WriteBytes(folder / "heavy.csv", kHeavyPeak);
        Start();
        services.messages.clear();
        services.fileChoices.push_back(Choice(folder / "heavy.csv"));
        Trigger(ID_FILE_LOAD_SPECTRUM);
    }

    // Runs the command as a user does, without waiting for the work it starts.
    void Launch(int id)
    {
        frame->UpdateCommandUI();
        frame->CommandAction(id)->trigger();
    }

    // Starts the long ranking and lets it run until its progress shows.
    void StartLongRanking()
    {
        services.dialogScripts.push_back(CentralPeak("450", "14"));
        Launch(ID_OPTIONS_SET_CENTER);
        ASSERT_TRUE(ActiveDocument().Busy());
        ASSERT_TRUE(RunEventsUntil([this] { return ActiveDocument().Progress().scored > 0; }));
        QTest::qWait(150);
    }

    // The event loop, until done() or a generous time has passed.
    static bool RunEventsUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 60'000)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
};

TEST_F(AnalysisWork, ALongRankingShowsItsProgressAndStopsAtEscKeepingWhatItScored)
{
    StartLongRanking();
    CMolvaneDoc& doc = ActiveDocument();
    ASSERT_TRUE(doc.Busy());
    const WorkProgress progress = doc.Progress();
    EXPECT_TRUE(progress.shown);
    EXPECT_TRUE(progress.ranking);
    ASSERT_TRUE(progress.existing.has_value());
    EXPECT_GT(*progress.existing, 10'000'000u);
    EXPECT_TRUE(frame->ProgressBar()->isVisible());
    EXPECT_TRUE(frame->CancelButton()->isVisible());
    // "851968 of 14178573333 scored; Esc stops"
    const std::string expected = " of " + std::to_string(*progress.existing) + " scored; Esc stops";
    EXPECT_NE(PaneText(0).find(expected), std::string::npos) << PaneText(0);
    SaveScreenshot(*frame, "ranking-in-progress.png");
    // The results on show stay until the new ones are in.
    EXPECT_EQ(doc.displayMode, kElementList);

    QTest::keyClick(ActiveView(), Qt::Key_Escape);
    ASSERT_TRUE(RunEventsUntil([&] { return !doc.Busy(); }));
    EXPECT_TRUE(doc.ranking.cancelled);
    EXPECT_FALSE(doc.ranking.complete);
    EXPECT_EQ(doc.displayMode, kSolutions);
    EXPECT_GT(doc.results.resultCount, 0);
    EXPECT_LE(doc.results.resultCount, kMaxResults);
    EXPECT_NE(RankingNote(doc).find("cancelled"), std::string::npos) << RankingNote(doc);
    EXPECT_NE(doc.TextReport().find(RankingNote(doc)), std::string::npos);
    EXPECT_FALSE(frame->ProgressBar()->isVisible());
    EXPECT_FALSE(frame->CancelButton()->isVisible());
    EXPECT_EQ(PaneText(0), "Ready");
    SaveScreenshot(*frame, "ranking-cancelled.png");
}

TEST_F(AnalysisWork, OtherDocumentsAnswerWhileOneWorks)
{
    StartLongRanking();
    CMolvaneDoc& busy = ActiveDocument();
    // A second document searches, and its results come while the first still ranks.
    Trigger(ID_FILE_NEW);
    CMolvaneDoc& other = ActiveDocument();
    ASSERT_NE(&other, &busy);
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    services.dialogScripts.push_back(CentralPeak("28", "4"));
    Launch(ID_OPTIONS_SET_CENTER);
    ASSERT_TRUE(RunEventsUntil([&] { return !other.Busy(); }));
    EXPECT_EQ(other.results.resultCount, 3);
    EXPECT_TRUE(busy.Busy());
    // The first still ranks against every element as they were when it started.
    EXPECT_GT(busy.Progress().existing.value_or(0), 10'000'000u);
    // The panes follow the active document: this one has nothing in progress.
    EXPECT_FALSE(frame->ProgressBar()->isVisible());
    EXPECT_EQ(PaneText(0), "Ready");
    EXPECT_FALSE(frame->CommandAction(ID_ANALYSIS_CANCEL)->isEnabled());

    // Back on the busy one, the button stops it.
    frame->ActivateWindow(qobject_cast<QMdiSubWindow*>(busy.Views().front()->parentWidget()));
    ASSERT_TRUE(RunEventsUntil([&] { return frame->CancelButton()->isVisible(); }));
    QTest::mouseClick(frame->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return !busy.Busy(); }));
    EXPECT_TRUE(busy.ranking.cancelled);
}

TEST_F(AnalysisWork, ASmallAnalysisShowsNoProgress)
{
    CMolvaneDoc& doc = ActiveDocument();
    bool everShown = false;
    QObject::connect(&doc, &CMolvaneDoc::workChanged, frame, [&] {
        everShown = everShown || doc.Progress().shown || frame->ProgressBar()->isVisible();
    });
    services.dialogScripts.push_back(CentralPeak("450", "3"));
    Launch(ID_OPTIONS_SET_CENTER);
    ASSERT_TRUE(RunEventsUntil([&] { return !doc.Busy(); }));
    EXPECT_FALSE(everShown);
    EXPECT_TRUE(doc.ranking.complete);
    EXPECT_GT(doc.results.resultCount, 0);
    EXPECT_EQ(PaneText(0), "Ready");
}

TEST_F(AnalysisWork, SettingTheCentreAgainReplacesTheWorkInProgress)
{
    StartLongRanking();
    CMolvaneDoc& doc = ActiveDocument();
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    Launch(ID_OPTIONS_SELECT_ELEMENTS);
    // Still ranking: the element list shows the new selection meanwhile.
    EXPECT_TRUE(doc.Busy());
    EXPECT_EQ(doc.displayMode, kElementList);
    services.dialogScripts.push_back(CentralPeak("28", "4"));
    Launch(ID_OPTIONS_SET_CENTER);
    ASSERT_TRUE(RunEventsUntil([&] { return !doc.Busy(); }));
    // Only the last analysis shows; nothing of the stopped one comes late.
    EXPECT_EQ(doc.centralPeak, 28);
    EXPECT_EQ(doc.results.resultCount, 3);
    QTest::qWait(50);
    EXPECT_EQ(doc.results.resultCount, 3);
}

TEST_F(AnalysisWork, WhatIsShownDescribesTheResultsOnShowUntilTheNewOnesAreIn)
{
    // Ranked results of a small analysis first.
    services.dialogScripts.push_back(CentralPeak("450", "3"));
    Trigger(ID_OPTIONS_SET_CENTER);
    CMolvaneDoc& doc = ActiveDocument();
    ASSERT_TRUE(doc.Ranked());
    const std::string note = RankingNote(doc);
    const std::string report = doc.TextReport();

    // A long ranking and a second spectrum asked for meanwhile: the list, its
    // scores and its last line stay those of the results on show, while the
    // dialogs and the Spectrum pane offer what the user asked for last.
    StartLongRanking();
    WriteBytes(folder / "second.csv", kHeavyPeak);
    services.fileChoices.push_back(Choice(folder / "second.csv"));
    Launch(ID_FILE_LOAD_SPECTRUM);
    ASSERT_TRUE(doc.Busy());
    EXPECT_EQ(doc.maxAtoms, 3);
    EXPECT_EQ(doc.spectrumName, "heavy.csv");
    EXPECT_EQ(RankingNote(doc), note);
    EXPECT_EQ(doc.TextReport(), report);
    EXPECT_EQ(doc.Requested().maxAtoms, 14);
    EXPECT_EQ(doc.Requested().spectrumName, "second.csv");
    EXPECT_EQ(PaneText(ID_INDICATOR_SPECTRUM), "Spectrum: second.csv");

    // Stopped, the ranking's results come in with the parameters they answer.
    frame->CommandAction(ID_ANALYSIS_CANCEL)->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return !doc.Busy(); }));
    EXPECT_EQ(doc.maxAtoms, 14);
    EXPECT_EQ(doc.spectrumName, "second.csv");
    EXPECT_NE(RankingNote(doc).find("Ranked against second.csv: "), std::string::npos) << RankingNote(doc);
}

TEST_F(AnalysisWork, ClosingOrQuittingDuringTheWorkIsSafe)
{
    StartLongRanking();
    Trigger(ID_FILE_CLOSE);
    Flush();
    EXPECT_EQ(frame->ActiveView(), nullptr);

    // A new document, ranking again, and the program quits meanwhile.
    Trigger(ID_FILE_NEW);
    services.fileChoices.push_back(Choice(folder / "heavy.csv"));
    Trigger(ID_FILE_LOAD_SPECTRUM);
    StartLongRanking();
    app.reset();
    QApplication::processEvents();
}

// Work that runs until it is told to stop, counting as it goes.
void RunUntilCancelled(WorkControl& control)
{
    control.SetTotal(1000);
    while (!control.StopRequested())
        control.SetDone(std::min<long long>(control.Done() + 1, 999));
}

TEST(BackgroundWorkAlone, ReplacedWorkNeverFinishesAndTheLastFinishesOnce)
{
    BackgroundWork work;
    std::vector<std::string> finished;
    work.Start(RunUntilCancelled, [&](bool cancelled) { finished.push_back(cancelled ? "first stopped" : "first"); });
    ASSERT_TRUE(work.Busy());
    // A second piece replaces the first, whose finish step never runs.
    work.Start([](WorkControl& control) { control.SetDone(7); },
               [&](bool cancelled) { finished.push_back(cancelled ? "second stopped" : "second"); });
    work.Wait();
    EXPECT_FALSE(work.Busy());
    EXPECT_EQ(finished, std::vector<std::string>{"second"});
    QTest::qWait(20);  // the first one's late news changes nothing
    EXPECT_EQ(finished, std::vector<std::string>{"second"});

    // Stopped, the finish step hears so; the progress was there meanwhile.
    work.Start(RunUntilCancelled, [&](bool cancelled) { finished.push_back(cancelled ? "third stopped" : "third"); },
               true);
    // Shown once the work has run past the delay, and sized once it has said how much there is: waited for, since
    // a busy machine may take longer over either than the delay.
    ASSERT_TRUE(QTest::qWaitFor(
        [&work] {
            const WorkProgress shown = work.Progress();
            return shown.shown && shown.existing.has_value();
        },
        10000));
    const WorkProgress progress = work.Progress();
    EXPECT_TRUE(progress.running && progress.shown && progress.ranking);
    EXPECT_EQ(progress.existing, 1000u);
    work.Cancel();
    work.Wait();
    EXPECT_EQ(finished.back(), "third stopped");
    EXPECT_FALSE(work.Progress().running);
}

TEST(BackgroundWorkAlone, GoingAwayStopsTheWorkAndWaitsForIt)
{
    bool finished = false;
    {
        BackgroundWork work;
        work.Start(RunUntilCancelled, [&](bool) { finished = true; });
        QTest::qWait(10);
    }
    EXPECT_FALSE(finished);
    QApplication::processEvents();
}

}  // namespace
}  // namespace molvane::testing
