/*
 * Shows, in a top-level window, the gases of the library in use (the built-in one, optionally with
 * a user file's entries added), and the picked gas's details, fragments and pattern. ShowLibrary
 * rebuilds the gas list, selects the previously picked gas by name and then calls ShowGas. ShowGas
 * reads the selected row and fills the details label, the fragment table and the pattern panel.
 * Both re-read choice_.Library() on every call instead of caching it. Loading a file or going back
 * to the built-in library changes the choice and then rebuilds the list; a change to the shared
 * element table re-runs ShowGas.
 */
#include "shell/gas_library_window.h"

#include <optional>
#include <string>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/gas_columns.h"
#include "document/qt/gas_library_choice.h"
#include "document/qt/platform_services.h"
#include "document/qt/scan_model.h"
#include "document/qt/shared_element_table.h"
#include "shell/pattern_panel.h"

namespace molvane {

namespace {

// Library strings are read as UTF-8, which is how QString::fromStdString reads them.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QTableWidget* NewTable(const QString& name, const QStringList& header, QWidget* parent)
{
    // Starts with no rows, and callers set the row count. Rows are picked whole and one at a time,
    // so the first selected item's row is the picked row; cells are never edited in place.
    auto* table = new QTableWidget(0, static_cast<int>(header.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(header);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Rows as close as a list's, so that a gas's fragments show whole.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

QTableWidgetItem* Cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

QTableWidgetItem* NumberCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString Number(double value)
{
    // Gives up to six significant digits and switches to exponent form for small or large values:
    // 1.5 shows as 1.5, and 0.000012 as 1.2e-05.
    return QString::number(value, 'g', 6);
}

}  // namespace

GasLibraryWindow::GasLibraryWindow(GasLibraryChoice& choice, SharedElementTable& elements, PlatformServices& services,
                                   std::function<QPrinter&()> printer, QWidget* parent)
    : QWidget(parent, Qt::Window), choice_(choice), elements_(elements), services_(services)
{
    setWindowTitle("Gas Library");
    libraryLabel = new QLabel(this);
    libraryLabel->setTextFormat(Qt::PlainText);
    libraryLabel->setWordWrap(true);
    loadButton = new QPushButton("Load Library...", this);
    loadButton->setToolTip("Add the gases of your own library file (the format of docs/gas-library.md) to the "
                           "built-in ones; its entries replace those of the same name");
    builtInButton = new QPushButton("Built-in Library", this);
    builtInButton->setToolTip("Explain new scans with the built-in library alone again");
    auto* top = new QHBoxLayout;
    top->addWidget(libraryLabel, 1);
    top->addWidget(loadButton);
    top->addWidget(builtInButton);

    gasTable = NewTable("gasTable", {"Gas", "Formula", "Sensitivity"}, this);
    detailsLabel = new QLabel(this);
    detailsLabel->setObjectName("gasDetails");
    detailsLabel->setTextFormat(Qt::PlainText);
    detailsLabel->setWordWrap(true);
    detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // No taller than its lines: the fragments follow right under them.
    detailsLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    fragmentTable = NewTable("fragmentTable", {"m/z", "Ion", "Relative intensity"}, this);
    // The printer factory is moved into the pattern panel and is not used again here.
    patternPanel = new PatternPanel(services, std::move(printer), this);

    auto* details = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(detailsLabel);
    detailsLayout->addWidget(fragmentTable, 1);
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(details);
    right->addWidget(patternPanel);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(gasTable);
    split->addWidget(right);
    // The gas list keeps its width when the window grows; the right side takes all the extra room.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(loadButton, &QPushButton::clicked, this, &GasLibraryWindow::OnLoadLibrary);
    connect(builtInButton, &QPushButton::clicked, this, &GasLibraryWindow::OnUseBuiltIn);
    // Every change of the picked row redraws the right side. ShowLibrary blocks this signal while
    // it rebuilds and then calls ShowGas once itself.
    connect(gasTable, &QTableWidget::itemSelectionChanged, this, &GasLibraryWindow::ShowGas);
    // Another isotope list gives other patterns and masses.
    connect(&elements_, &SharedElementTable::changed, this, &GasLibraryWindow::ShowGas);

    resize(920, 680);
    // Fills the list at once; with nothing picked yet, the first gas is selected.
    ShowLibrary();
}

void GasLibraryWindow::ShowLibrary()
{
    const std::shared_ptr<const GasLibrary> library = choice_.Library();
    // The picked gas by its name: another library holds its entries elsewhere.
    const QList<QTableWidgetItem*> picked = gasTable->selectedItems();
    // Keeps the gas by name and not by row, because the same row may hold another gas after a
    // reload.
    const QString keep = picked.isEmpty() ? QString() : gasTable->item(picked.front()->row(), 0)->text();
    // With no user file this reads, for example, "Library: built-in, 40 gases".
    libraryLabel->setText(choice_.Path().empty()
                              ? QString("Library: built-in, %1 gases").arg(library->gases.size())
                              : QString("Library: built-in with %1, %2 gases").arg(Text(choice_.Path())).arg(library->gases.size()));
    // Going back to the built-in library only means something while a user file is in use.
    builtInButton->setEnabled(!choice_.Path().empty());

    // In library order, which is the order a fit names the first of two gases that fit alike.
    const QSignalBlocker quiet(gasTable);
    gasTable->clearContents();
    gasTable->setRowCount(static_cast<int>(library->gases.size()));
    for (std::size_t i = 0; i < library->gases.size(); ++i) {
        const GasEntry& gas = library->gases[i];
        const int row = static_cast<int>(i);
        gasTable->setItem(row, 0, Cell(Text(gas.name)));
        // A gas family has no formula and shows a dash.
        gasTable->setItem(row, 1, Cell(gas.formula ? Text(*gas.formula) : QString("-")));
        gasTable->setItem(row, 2, NumberCell(Number(gas.sensitivity)));
    }
    gasTable->resizeColumnsToContents();
    // The list as wide as its columns, so that none is cut.
    int width = 2 * gasTable->frameWidth() + gasTable->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < gasTable->columnCount(); ++column)
        width += gasTable->columnWidth(column);
    gasTable->setMinimumWidth(width);
    // Falls back to row 0 when the kept name is gone. If a name occurs twice, its last row wins,
    // because the loop does not stop at the first match.
    int row = 0;
    for (int r = 0; r < gasTable->rowCount(); ++r) {
        if (gasTable->item(r, 0)->text() == keep)
            row = r;
    }
    if (gasTable->rowCount() > 0)
        gasTable->selectRow(row);
    ShowGas();
}

int GasLibraryWindow::SelectedGas() const
{
    const QList<QTableWidgetItem*> items = gasTable->selectedItems();
    // Returns -1 for no selection. Because of single-row selection, the first item's row is the
    // picked row.
    return items.isEmpty() ? -1 : items.front()->row();
}

void GasLibraryWindow::SelectGas(int index)
{
    // An out-of-range index clears the selection instead of failing. Clearing a selection fires
    // the selection signal, so ShowGas then reports that no gas is picked.
    if (index < 0 || index >= gasTable->rowCount()) {
        gasTable->clearSelection();
        return;
    }
    gasTable->selectRow(index);
    gasTable->scrollToItem(gasTable->item(index, 0));
}

void GasLibraryWindow::ShowGas()
{
    const std::shared_ptr<const GasLibrary> library = choice_.Library();
    const int index = SelectedGas();
    fragmentTable->clearContents();
    fragmentTable->setRowCount(0);
    // Also guards against a selected row that no longer fits the library, since Library() is read
    // again here.
    if (index < 0 || index >= static_cast<int>(library->gases.size())) {
        detailsLabel->setText("No gas picked.");
        patternPanel->ShowPattern({});
        return;
    }
    const GasEntry& gas = library->gases[static_cast<std::size_t>(index)];
    const ElementTable& table = elements_.table;
    // Where the entry stands: in the user's file where it came from there, else in the built-in library.
    const bool own = choice_.UserEntries().Find(gas.name) != nullptr;
    const QString entry = own ? QString("line %1 of %2").arg(gas.line).arg(QFileInfo(Text(choice_.Path())).fileName())
                              : QString("line %1 of the built-in library").arg(gas.line);
    detailsLabel->setText(QString("%1 (%2)\nSensitivity %3 (ionisation relative to N2)\nSource: %4\nEntry: %5")
                              .arg(Text(gas.name), gas.formula ? Text(*gas.formula) : QString("a family, no one formula"),
                                   Number(gas.sensitivity), Text(gas.Source()), entry));

    // When no column comes back, or the column lists fewer masses than the gas has fragments,
    // those rows show a dash for m/z. A mass of 0 or less also shows a dash.
    const std::optional<GasColumn> column = BuildGasColumn(table, gas);
    fragmentTable->setRowCount(static_cast<int>(gas.fragments.size()));
    for (std::size_t i = 0; i < gas.fragments.size(); ++i) {
        const GasFragment& fragment = gas.fragments[i];
        const int row = static_cast<int>(i);
        const int mz = column && i < column->fragmentMz.size() ? column->fragmentMz[i] : 0;
        fragmentTable->setItem(row, 0, NumberCell(mz > 0 ? QString::number(mz) : QString("-")));
        fragmentTable->setItem(row, 1, Cell(Text(fragment.text)));
        fragmentTable->setItem(row, 2, NumberCell(Number(fragment.intensity)));
    }
    fragmentTable->resizeColumnsToContents();
    patternPanel->ShowPattern(PatternPlotForGas(table, gas));
}

void GasLibraryWindow::OnLoadLibrary()
{
    const std::optional<FileChoice> file =
        services_.ChooseFile({FileDialogRequest::Mode::Open, ".txt", choice_.Path(),
                              "Gas library (*.txt)|*.txt|All files(*.*)|*.*||"});
    if (!file)
        return;
    LibraryReadResult read;
    {
        WaitCursor wait(services_);
        read = choice_.Load(file->fullPath, elements_.table);
    }
    // On failure the list is left as it is, and only the message is shown.
    if (!read.ok) {
        services_.ShowMessage(file->fullPath + " could not be read as a gas library.\n" + read.message +
                              "\nThe library in use stays.");
        return;
    }
    ShowLibrary();
}

void GasLibraryWindow::OnUseBuiltIn()
{
    // Drops the user file. ShowLibrary then keeps the picked gas if the built-in library has one
    // of the same name, and otherwise picks the first.
    choice_.UseBuiltIn();
    ShowLibrary();
}

}  // namespace molvane
