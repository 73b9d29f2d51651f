/*
 * Lets the user pick the selected elements of an ElementTable in two lists of row texts: Available
 * with every slot from 1 up, Active with the selected ones. Rows are plain text, so ApplySelection
 * maps each Active row back to a slot by its symbol and needs rowFormat, the format the rows were
 * built in. Each handler wraps its change in TransferData(false) and TransferData(true), so
 * showUnused and sortOrder follow the controls. The table is written on OK and on each sort click,
 * which then rebuilds both lists from the table in the new format.
 */
#include "shell/select_elements_dialog.h"

#include <algorithm>
#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "element_data/element_table.h"

namespace molvane {

// A new row goes after every row that compares equal or lower, so equal texts keep the order they
// came in. With rows "Ar" and "C", "c" lands at row 2.
void AddSortedRow(QListWidget& list, const QString& text)
{
    int row = 0;
    while (row < list.count() && QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    list.insertItem(row, text);
}

int FindExactRow(const QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row) {
        if (QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

namespace {

QListWidget* ElementList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The lists are sized from the font: 14 average characters wide and 14 lines high.
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 14);
    list->setMinimumHeight(list->fontMetrics().height() * 14);
    return list;
}

}  // namespace

CSelectElementsDlg::CSelectElementsDlg(ElementTable& table, DialogServices& services, QWidget* parent)
    : ModalDialog(services, parent),
      activeList(ElementList(this)),
      availableList(ElementList(this)),
      showUnusedCheck(new QCheckBox("Display unused elements.", this)),
      sortButtons(new QButtonGroup(this)),
      table_(table)
{
    setWindowTitle("Select elements");
    activeList->setObjectName("activeList");
    availableList->setObjectName("availableList");

    const auto [ok, cancel] = AddOkCancel();

    auto* selectAll = new QPushButton("Select all", this);
    auto* unselectAll = new QPushButton("Unselect all", this);
    connect(selectAll, &QPushButton::clicked, this, &CSelectElementsDlg::OnSelectAll);
    connect(unselectAll, &QPushButton::clicked, this, &CSelectElementsDlg::OnUnselectAll);

    auto* sortFrame = new QGroupBox("Sort", this);
    auto* alphabetic = new QRadioButton("Alphabetic", sortFrame);
    auto* atomNumber = new QRadioButton("Atom Nr", sortFrame);
    // The button ids are the SortOrder values, so checkedId reads straight into sortOrder.
    sortButtons->addButton(alphabetic, kAlphabetic);
    sortButtons->addButton(atomNumber, kAtomNumber);
    connect(sortButtons, &QButtonGroup::idClicked, this, &CSelectElementsDlg::OnSortClicked);
    auto* sortLayout = new QVBoxLayout(sortFrame);
    sortLayout->addWidget(alphabetic);
    sortLayout->addWidget(atomNumber);

    connect(activeList, &QListWidget::itemDoubleClicked, this, &CSelectElementsDlg::OnActiveDoubleClicked);
    connect(availableList, &QListWidget::itemDoubleClicked, this, &CSelectElementsDlg::OnAvailableDoubleClicked);
    // From the keyboard, Space or Enter on a list moves its current element, as a double-click does.
    activeList->installEventFilter(this);
    availableList->installEventFilter(this);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(selectAll);
    buttons->addWidget(unselectAll);

    auto* layout = new QGridLayout(this);
    layout->addWidget(showUnusedCheck, 0, 0, 1, 2);
    layout->addWidget(sortFrame, 1, 0);
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(new QLabel("Available \n(double click to add)", this), 2, 0, Qt::AlignBottom);
    layout->addWidget(new QLabel("Active\n (double click to remove)", this), 2, 1, Qt::AlignBottom);
    layout->addWidget(availableList, 3, 0);
    layout->addWidget(activeList, 3, 1);
    layout->addWidget(cancel, 4, 0);
    layout->addWidget(ok, 4, 1);
    layout->setRowStretch(3, 1);

    setTabOrder(ok, cancel);
    setTabOrder(cancel, availableList);
    setTabOrder(availableList, activeList);
    setTabOrder(activeList, showUnusedCheck);
    setTabOrder(showUnusedCheck, selectAll);
    setTabOrder(selectAll, unselectAll);
    setTabOrder(unselectAll, alphabetic);
    setTabOrder(alphabetic, atomNumber);
}

bool CSelectElementsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != activeList && watched != availableList)
        return ModalDialog::eventFilter(watched, event);
    auto* list = static_cast<QListWidget*>(watched);
    // Reached by Tab, a list shows its current element picked, so the user sees where the keys go.
    if (event->type() == QEvent::FocusIn && list->selectedItems().isEmpty() && list->count() > 0) {
        if (list->currentRow() < 0)
            list->setCurrentRow(0);
        list->currentItem()->setSelected(true);
    }
    if (event->type() != QEvent::KeyPress)
        return ModalDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return ModalDialog::eventFilter(watched, event);
    // Enter would otherwise press OK: on a list it moves the element instead.
    const int row = list->currentRow();
    // Returning true takes the key even with no current row, so Enter never falls through to OK
    // here.
    if (row < 0)
        return true;
    if (list == availableList) {
        OnAvailableDoubleClicked();
    } else {
        // After the removal the old row is clamped to the new count. With three rows and the last
        // one removed, row 2 becomes 1; when the list empties, count - 1 is -1 and no row is
        // current.
        OnActiveDoubleClicked();
        // The next element becomes current, so Space can go on removing.
        activeList->setCurrentRow(std::min(row, activeList->count() - 1));
    }
    return true;
}

QString CSelectElementsDlg::RowText(int slot, int format) const
{
    const QString symbol = QString::fromStdString(table_.Slot(slot).SymbolText());
    // The atomic number, which a reader expects there; in slot order too, so the sort is the same.
    const QString number = QString("%1").arg(table_.Slot(slot).atomicNumber, 4);
    // arg(..., 4) right-aligns the number in four characters, so 6 gives "   6". With the tab, the
    // number format puts five characters in front of the symbol.
    return format == kAtomNumber ? number + '\t' + symbol : symbol + '\t' + number;
}

void CSelectElementsDlg::OnInitDialog()
{
    // The members go into the controls first, because FillLists reads them back before it builds
    // the rows.
    TransferData(true);
    FillLists();
}

bool CSelectElementsDlg::TransferData(bool toControls)
{
    if (toControls) {
        showUnusedCheck->setChecked(showUnused != 0);
        // A sortOrder that is no button id finds no button and leaves the radio buttons as they
        // are.
        if (QAbstractButton* button = sortButtons->button(sortOrder))
            button->setChecked(true);
    } else {
        showUnused = showUnusedCheck->isChecked() ? 1 : 0;
        // Any checked id other than kAtomNumber, including -1 when none is checked, counts as
        // alphabetic.
        sortOrder = sortButtons->checkedId() == kAtomNumber ? kAtomNumber : kAlphabetic;
    }
    return true;
}

void CSelectElementsDlg::FillLists()
{
    // The controls are read first, so a radio button just clicked decides the new format.
    TransferData(false);
    activeList->clear();
    availableList->clear();
    // rowFormat is set before the rows are built; ApplySelection relies on it to read them back.
    rowFormat = sortOrder;
    for (int slot = 1; slot < table_.elementCount; ++slot) {
        const QString row = RowText(slot, rowFormat);
        AddSortedRow(*availableList, row);
        // Every row goes into Available, and Active gets only those whose slot is selected; both
        // lists stay in text order.
        if (table_.Slot(slot).selected)
            AddSortedRow(*activeList, row);
    }
    TransferData(true);
}

void CSelectElementsDlg::ApplySelection()
{
    TransferData(false);
    // Every slot is cleared first, so only rows found in Active end up selected; selectionChanged
    // is set even when nothing differs.
    for (int slot = 1; slot < table_.elementCount; ++slot)
        table_.Slot(slot).selected = false;
    table_.selectionChanged = true;
    for (int row = 0; row < activeList->count(); ++row) {
        // In the number format, the first five characters (the padded number and the tab) are
        // dropped before the lookup.
        QString text = activeList->item(row)->text();
        // Rows are read in the format they were written in.
        if (rowFormat == kAtomNumber)
            text = text.mid(5);
        const int slot = table_.FindBySymbol(text.toStdString());
        // A lookup result of 0 or less names no slot, and the row is skipped.
        if (slot > 0)
            table_.Slot(slot).selected = true;
    }
}

void CSelectElementsDlg::OnActiveDoubleClicked()
{
    TransferData(false);
    const int row = activeList->currentRow();
    // takeItem hands the item over to the caller, and the unique_ptr deletes it at once.
    if (row >= 0)
        std::unique_ptr<QListWidgetItem> removed(activeList->takeItem(row));
    TransferData(true);
}

void CSelectElementsDlg::OnAvailableDoubleClicked()
{
    TransferData(false);
    if (const QListWidgetItem* item = availableList->currentItem()) {
        // An element already in Active is not added a second time.
        if (FindExactRow(*activeList, item->text()) < 0)
            AddSortedRow(*activeList, item->text());
    }
    TransferData(true);
}

void CSelectElementsDlg::OnSelectAll()
{
    TransferData(false);
    for (int row = 0; row < availableList->count(); ++row) {
        const QString text = availableList->item(row)->text();
        if (FindExactRow(*activeList, text) < 0)
            AddSortedRow(*activeList, text);
    }
    TransferData(true);
}

void CSelectElementsDlg::OnUnselectAll()
{
    TransferData(false);
    activeList->clear();
    TransferData(true);
}

void CSelectElementsDlg::OnSortClicked()
{
    // The selection in Active is written first because FillLists rebuilds Active from the table,
    // which would otherwise lose the changes made since the last write. The table keeps this write
    // even if the dialog is then cancelled.
    ApplySelection();
    FillLists();
}

void CSelectElementsDlg::accept()
{
    // The selection reaches the table before the base accept closes the dialog.
    ApplySelection();
    ModalDialog::accept();
}

}  // namespace molvane
