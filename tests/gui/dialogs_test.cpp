// The four dialogs, driven as a user drives them.
#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>

#include "gui_support.h"
#include "shell/about_dialog.h"

namespace molvane::testing {
namespace {

class Dialogs : public ::testing::Test {
protected:
    // The message after << is only built when the check fails, so front() is read only when the
    // list holds something.
    void TearDown() override { EXPECT_TRUE(services.unexpected.empty()) << services.unexpected.front(); }

    ScriptedPlatformServices services;
    // Declared after services so that it is built from an already constructed services object;
    // swapping the two members would hand the table an unbuilt one.
    ElementTable table{services};
};

TEST_F(Dialogs, CentralPeakTakesAnyIntegerAndRefusesOtherText)
{
    CCentralPeakDlg dialog(services);
    dialog.centralPeak = 20;
    dialog.maxAtoms = 10;
    // The script runs while DoModal below holds the dialog open, so the checks inside it see the
    // dialog as the user does.
    services.dialogScripts.push_back([&](ModalDialog&) {
        EXPECT_EQ(dialog.peakEdit->text(), "20");
        EXPECT_EQ(dialog.atomsEdit->text(), "10");
        SaveScreenshot(dialog, "central-peak.png");
        dialog.peakEdit->setText("44");
        dialog.atomsEdit->setText("3 atoms");
        // "3 atoms" is not an integer, so OK is refused before either member takes a new value.
        Click(dialog, "OK");
        // Refused: the dialog stays open, the members keep their values.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.centralPeak, 20);
        EXPECT_EQ(services.messages, (std::vector<std::string>{"Please enter an integer."}));
        // A peak beyond what the search serves is refused too.
        services.messages.clear();
        // The peak 100001 lies one past the limit of 100000; the atoms field's "-3" passes, since
        // the last OK leaves maxAtoms at -3 unchecked for range.
        dialog.peakEdit->setText("100001");
        dialog.atomsEdit->setText("-3");
        Click(dialog, "OK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.centralPeak, 20);
        EXPECT_EQ(services.messages, (std::vector<std::string>{"The central peak can be at most 100000."}));
        // The refused field's text is left selected, ready to be typed over.
        EXPECT_TRUE(dialog.peakEdit->hasSelectedText());
        dialog.peakEdit->setText("44");
        Click(dialog, "OK");
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.centralPeak, 44);
    EXPECT_EQ(dialog.maxAtoms, -3);
}

TEST_F(Dialogs, AccuracyTakesZeroToFour)
{
    // Each case gives the typed text, whether OK closes the dialog, and the one message expected,
    // empty when none is shown.
    const struct {
        const char* text;
        bool accepted;
        const char* message;
    } cases[] = {
        {"0", true, ""},
        {"4", true, ""},
        {" 2 ", true, ""},
        {"5", false, "Please enter an integer between 0 and 4."},
        {"-1", false, "Please enter an integer between 0 and 4."},
        {"two", false, "Please enter an integer."},
        {"", false, "Please enter an integer."},
    };
    for (const auto& c : cases) {
        services.messages.clear();
        // A fresh dialog for each case, with digits reset to 1, so no case inherits the last one's
        // value.
        CAccuracyDlg dialog(services);
        dialog.digits = 1;
        services.dialogScripts.push_back([&](ModalDialog&) {
            EXPECT_EQ(dialog.digitsEdit->text(), "1");
            dialog.digitsEdit->setText(c.text);
            Click(dialog, "OK");
            // A refused OK leaves the dialog open; Cancel then closes it so DoModal returns
            // Rejected instead of waiting.
            if (dialog.isVisible())
                Click(dialog, "Cancel");
        });
        EXPECT_EQ(dialog.DoModal() == QDialog::Accepted, c.accepted) << c.text;
        // On acceptance the trimmed text is parsed, so " 2 " yields 2; on refusal digits keeps its
        // starting 1.
        EXPECT_EQ(dialog.digits, c.accepted ? QString(c.text).trimmed().toInt() : 1) << c.text;
        EXPECT_EQ(services.messages.empty() ? "" : services.messages.front(), c.message) << c.text;
    }
}

class SelectElements : public Dialogs {
protected:
    // Runs the dialog with the script; returns its result.
    int Run(std::function<void(CSelectElementsDlg&)> script, int showUnused = 0)
    {
        // The dialog lives only inside Run, so the script, which captures it by reference, must
        // finish within DoModal.
        CSelectElementsDlg dialog(table, services);
        dialog.showUnused = showUnused;
        services.dialogScripts.push_back([&](ModalDialog&) { script(dialog); });
        const int result = dialog.DoModal();
        // Read before the dialog goes out of scope, so tests can check what the check box left
        // behind.
        shownUnused = dialog.showUnused;
        return result;
    }
    void SelectOnlySymbols(std::initializer_list<std::string_view> symbols)
    {
        // Every slot is cleared first so that only the given symbols, padded to two characters
        // such as "C ", end up selected.
        for (ElementRecord& slot : table.records)
            slot.selected = false;
        for (std::string_view symbol : symbols)
            table.Slot(table.FindBySymbol(symbol)).selected = true;
        // Reset so a test can tell whether the dialog itself marked the selection as changed.
        table.selectionChanged = false;
    }
    int shownUnused = 0;
};

TEST_F(SelectElements, ListsEveryElementAndTheSelectedOnesInSymbolOrder)
{
    SelectOnlySymbols({"O ", "C ", "Ar"});
    Run([&](CSelectElementsDlg& dialog) {
        EXPECT_EQ(dialog.sortButtons->checkedId(), CSelectElementsDlg::kAlphabetic);
        EXPECT_EQ(dialog.availableList->count(), table.elementCount - 1);
        EXPECT_EQ(Rows(*dialog.activeList), (QStringList{"Ar\t  18", "C \t   6", "O \t   8"}));
        EXPECT_TRUE(dialog.availableList->item(0)->text().startsWith("Ac\t"));
        // By number the rows carry atomic numbers: ruthenium, in slot 43 of
        // the built-in list that has no element 43, shows 44.
        Click(dialog, "Atom Nr");
        EXPECT_EQ(Rows(*dialog.activeList), (QStringList{"   6\tC ", "   8\tO ", "  18\tAr"}));
        EXPECT_EQ(dialog.availableList->item(0)->text(), "   1\tH ");
        EXPECT_EQ(dialog.availableList->item(41)->text(), "  42\tMo");
        // Row 42 follows row 41's Mo at 42 with Ru at 44, because the list holds no element 43.
        EXPECT_EQ(dialog.availableList->item(42)->text(), "  44\tRu");
        SaveScreenshot(dialog, "select-elements.png");
        Click(dialog, "Cancel");
    });
    // The dialog opens with "Alphabetic" checked however it was left.
    Run([&](CSelectElementsDlg& dialog) {
        EXPECT_EQ(dialog.sortButtons->checkedId(), CSelectElementsDlg::kAlphabetic);
        EXPECT_EQ(dialog.activeList->item(0)->text(), "Ar\t  18");
        Click(dialog, "Cancel");
    });
}

TEST_F(SelectElements, SortButtonsApplyTheActiveListEvenIfCancelled)
{
    SelectOnlySymbols({"C "});
    EXPECT_EQ(Run([&](CSelectElementsDlg& dialog) {
                  // The row is looked up by its alphabetic text, since the sort is switched only
                  // afterwards.
                  DoubleClickRow(*dialog.availableList, static_cast<int>(Rows(*dialog.availableList).indexOf("He\t   2")));
                  Click(dialog, "Atom Nr");
                  EXPECT_EQ(Rows(*dialog.activeList), (QStringList{"   2\tHe", "   6\tC "}));
                  // Removing and adding again, now in the number format.
                  DoubleClickRow(*dialog.activeList, 1);
                  DoubleClickRow(*dialog.availableList, 6);
                  Click(dialog, "Cancel");
              }),
              QDialog::Rejected);
    // Even though the dialog was cancelled, the table ends up with exactly He and C selected and
    // marked as changed.
    EXPECT_EQ(table.SelectedCount(), 2);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("He")).selected);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("C ")).selected);
    EXPECT_TRUE(table.selectionChanged);
}

TEST_F(SelectElements, AddingTwiceAddsOnce)
{
    SelectOnlySymbols({"N "});
    EXPECT_EQ(Run(
                  [&](CSelectElementsDlg& dialog) {
                      const int nitrogen = static_cast<int>(Rows(*dialog.availableList).indexOf("N \t   7"));
                      DoubleClickRow(*dialog.availableList, nitrogen);
                      EXPECT_EQ(dialog.activeList->count(), 1);
                      Click(dialog, "Select all");
                      // A second "Select all" adds nothing, so the active list still matches the
                      // available list row for row.
                      Click(dialog, "Select all");
                      EXPECT_EQ(Rows(*dialog.activeList), Rows(*dialog.availableList));
                      dialog.showUnusedCheck->setChecked(true);
                      Click(dialog, "OK");
                  },
                  0),
              QDialog::Accepted);
    EXPECT_EQ(table.SelectedCount(), table.elementCount - 1);
    // Checking the box before OK carries a 1 back through showUnused.
    EXPECT_EQ(shownUnused, 1);
}

TEST_F(SelectElements, OkWithAnEmptyActiveListSelectsNothing)
{
    SelectOnlySymbols({"N ", "O "});
    EXPECT_EQ(Run(
                  [&](CSelectElementsDlg& dialog) {
                      // The dialog starts with the box checked because Run passed showUnused as 1.
                      EXPECT_TRUE(dialog.showUnusedCheck->isChecked());
                      Click(dialog, "Unselect all");
                      EXPECT_EQ(dialog.activeList->count(), 0);
                      // Nothing reaches the table before OK.
                      EXPECT_EQ(table.SelectedCount(), 2);
                      Click(dialog, "OK");
                  },
                  1),
              QDialog::Accepted);
    EXPECT_EQ(table.SelectedCount(), 0);
    EXPECT_TRUE(table.selectionChanged);
}

// The controls that Tab visits, from the first, named by their text or kind.
std::vector<std::string> TabOrder(QWidget& first)
{
    std::vector<std::string> order;
    QWidget* widget = &first;
    // A do-while, so the starting widget is examined before the loop tests whether the chain has
    // come back round to it.
    do {
        // Only widgets that take focus by Tab count; labels and other widgets in the chain are
        // skipped.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                order.push_back(button->text().toStdString());
            else
                order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    } while (widget != &first && order.size() < 20);
    return order;
}

TEST_F(Dialogs, TabOrderFollowsTheControlsOrder)
{
    CCentralPeakDlg centralPeak(services);
    EXPECT_EQ(TabOrder(*centralPeak.peakEdit), (std::vector<std::string>{"peakEdit", "atomsEdit", "OK", "Cancel"}));
    CAccuracyDlg accuracy(services);
    EXPECT_EQ(TabOrder(*accuracy.digitsEdit), (std::vector<std::string>{"digitsEdit", "OK", "Cancel"}));
    CSelectElementsDlg select(table, services);
    // Starts at OK, so the expected order lists the buttons before the two lists.
    EXPECT_EQ(TabOrder(*FindButton(select, "OK")),
              (std::vector<std::string>{"OK", "Cancel", "availableList", "activeList", "Display unused elements.",
                                        "Select all", "Unselect all", "Alphabetic", "Atom Nr"}));
}

TEST_F(Dialogs, AboutCarriesTheVersionAndTheHelpText)
{
    CAboutDlg dialog(services);
    EXPECT_EQ(dialog.windowTitle(), "About Molvane");
    const QString& help = dialog.helpText;
    EXPECT_TRUE(help.startsWith("This program helps determine what a molecule with a given atomic mass is made of.\r\n"
                                "This program knows the isotope distribution, but has no chemical knowledge.\r\n"));
    // Empty lines after the sentences on restricting atoms, on the element
    // list and on saving; none between the last three sentences.
    EXPECT_TRUE(help.contains("molecule is made of.\r\n\r\nIn Options"));
    EXPECT_TRUE(help.contains("isotope distribution.\r\n\r\nIn 'Options'"));
    EXPECT_TRUE(help.contains("'Save as..' .\r\n\r\nThe program"));
    EXPECT_TRUE(help.contains("Save as.. optionYou can change this file and load it with your own isotope "
                              "distribution. This file is only read. By default"));
    EXPECT_TRUE(help.endsWith("if it cannot it will take all the elements it knows.\r\n"));
    // Twelve line ends in all, counting the empty lines checked above.
    EXPECT_EQ(help.count("\r\n"), 12);

    bool versionShown = false;
    // Every label is scanned, since the test does not depend on which label carries the version.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        versionShown = versionShown || label->text() == "Molvane Version 21 Aug '11";
    EXPECT_TRUE(versionShown);
    services.dialogScripts.push_back([&](ModalDialog&) {
        EXPECT_TRUE(dialog.helpEdit->isReadOnly());
        EXPECT_TRUE(dialog.helpEdit->toPlainText().startsWith("This program helps"));
        SaveScreenshot(dialog, "about.png");
        Click(dialog, "OK");
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
}

}  // namespace
}  // namespace molvane::testing
