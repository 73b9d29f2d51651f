#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace molvane {

class GasLibraryChoice;
class PatternPanel;
class PlatformServices;
class SharedElementTable;

// View, Gas Library: the gases scans are explained by, in a window of its
// own beside the main window. The gases are listed on the left; on the
// right the picked gas's formula, sensitivity, source and entry, its
// fragments (m/z, ion, relative intensity) and its computed pattern in a
// Pattern panel. Load Library... adds a user's library file to the built-in
// one, as molvane-cli --library does, and Built-in Library goes back; the
// choice holds for the Scan windows opened from then on, and at the next start.
class GasLibraryWindow : public QWidget {
    Q_OBJECT

public:
    GasLibraryWindow(GasLibraryChoice& choice, SharedElementTable& elements, PlatformServices& services,
                     std::function<QPrinter&()> printer, QWidget* parent = nullptr);

    // Lists the library chosen now; the picked gas stays picked where the
    // library still holds it, else the first is.
    void ShowLibrary();
    // Load Library...: a file dialog, then the file read onto the built-in
    // library. A file that cannot be read is named with the reason ("line
    // 3: ...") and the library in use stays.
    void OnLoadLibrary();
    // Built-in Library: the built-in library alone again.
    void OnUseBuiltIn();

    // The gas picked, as an entry of the library; -1 for none.
    int SelectedGas() const;
    void SelectGas(int index);

    QLabel* libraryLabel = nullptr;  // which library: "Library: built-in with /home/me/gases.txt"
    QTableWidget* gasTable = nullptr;
    QLabel* detailsLabel = nullptr;  // the picked gas: name, formula, sensitivity, source, entry
    QTableWidget* fragmentTable = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* builtInButton = nullptr;
    PatternPanel* patternPanel = nullptr;

private:
    void ShowGas();

    GasLibraryChoice& choice_;
    SharedElementTable& elements_;
    PlatformServices& services_;
};

}  // namespace molvane
