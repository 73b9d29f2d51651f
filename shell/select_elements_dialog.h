#pragma once

#include <QString>

#include "shell/modal_dialog.h"

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QListWidgetItem;

namespace molvane {

class ElementTable;

// "Select elements": every loaded element in Available, the selected ones in
// Active. The dialog writes the ElementTable's selection itself, on OK and
// whenever a sort button is clicked.
class CSelectElementsDlg : public ModalDialog {
    Q_OBJECT

public:
    enum SortOrder { kAlphabetic = 0, kAtomNumber = 1 };

    CSelectElementsDlg(ElementTable& table, DialogServices& services, QWidget* parent = nullptr);

    // The row of slot i with its atomic number: "C \t   6" alphabetic, "   6\tC " by number.
    QString RowText(int slot, int format) const;

    void FillLists();
    void ApplySelection();

    void OnActiveDoubleClicked();     // removes the row from Active
    void OnAvailableDoubleClicked();  // adds the row to Active
    void OnSelectAll();
    void OnUnselectAll();
    void OnSortClicked();  // ApplySelection, then FillLists

    void accept() override;

    int rowFormat = kAlphabetic;  // the format of the rows now in both lists
    QListWidget* activeList;      // IDC_ACTIVE_LIST
    QListWidget* availableList;   // IDC_AVAILABLE_LIST
    int showUnused = 0;
    int sortOrder = kAlphabetic;

    QCheckBox* showUnusedCheck;  // IDC_SHOW_UNUSED
    QButtonGroup* sortButtons;   // IDC_SORT_ALPHABETIC, IDC_SORT_ATOM_NR

protected:
    bool TransferData(bool toControls) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ElementTable& table_;
};

// The rows of the element lists are kept in text order, ignoring case, as
// the lists have always been kept.
void AddSortedRow(QListWidget& list, const QString& text);
// The first row equal to the text ignoring case, or -1.
int FindExactRow(const QListWidget& list, const QString& text);

}  // namespace molvane
