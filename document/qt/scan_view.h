#pragma once

#include <memory>
#include <optional>

#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "document/qt/scan_model.h"

class QCheckBox;
class QComboBox;
class QFontMetrics;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QTabWidget;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace molvane {

class CScanDoc;
class ScanPlot;

// Whether a line of the report is a line of words, which may wrap, rather
// than of columns, which must not: no run of blanks inside it.
bool IsLineOfWords(const QString& line);
// The lines as they fit width: a line of words too wide is broken at its
// blanks, its further lines indented under the text after its label
// ("Elements: "); other lines are kept whole.
QStringList WrapLines(const QStringList& lines, const QFontMetrics& metrics, int width);

// The title of a picture of the scan: its file and which scan of it, "air.csv, scan 1 of 1".
QString PictureTitle(const CScanDoc& doc);
// Draws title centred across the top of area, in a font for dpi; returns the height it took.
double PaintPictureTitle(QPainter& painter, const QRectF& area, const QString& title, int dpi);

// The Scan window's contents: the settings of the explanation above, the
// switch between gases and ions with the verdicts, the scan plot, and the
// Gases, Species (leftover ions) and Peaks tables below it. A mass or species
// picked in one of them is picked in the others. The view shares ownership
// of its document.
class CScanView : public QWidget {
    Q_OBJECT

public:
    explicit CScanView(std::shared_ptr<CScanDoc> document, QWidget* parent = nullptr);
    ~CScanView() override;

    CScanDoc& GetDocument() const { return *document_; }
    const std::shared_ptr<CScanDoc>& DocumentPointer() const { return document_; }

    ScanPlot* Plot() const { return plot_; }
    QTableWidget* GasesTableWidget() const { return gases_; }
    QTableWidget* SpeciesTableWidget() const { return species_; }
    QTableWidget* PeaksTableWidget() const { return peaks_; }

    // The mass picked in the plot or a table; none before the user picks one.
    std::optional<int> SelectedMass() const;
    // The species row picked, -1 for none.
    int SelectedSpecies() const;
    // Picks mass in the plot and the tables, as a click on it would.
    void SelectMass(int mass);
    void SelectSpecies(int species);

    bool LogScale() const;
    void SetLogScale(bool on);

    // The commands of the Scan window.
    // Candidates at This Mass: asks for the compositions of the picked mass.
    void OnCandidates();
    void OnSelectElements();
    void OnNoiseFloor();
    void OnToggleDoublyCharged();
    // The exports ask for a file name first; a failure tells the user and keeps an existing file.
    void OnExportPng();
    void OnExportSvg();
    void OnExportSpeciesCsv();
    void OnExportPeaksCsv();
    void OnFilePrint(QPrinter& printer);
    void OnFilePrintPreview(QPrinter& printer);
    // Prints the scan's title, the plot as shown and the text report, page after page.
    void PrintPages(QPrinter& printer) const;

    // The settings, for the keyboard and the tests.
    QPushButton* elementsButton = nullptr;
    QSpinBox* maxAtomsBox = nullptr;
    QPushButton* noiseFloorButton = nullptr;
    QCheckBox* doublyChargedBox = nullptr;
    QSpinBox* scanBox = nullptr;
    QCheckBox* logScaleBox = nullptr;
    QComboBox* explainByBox = nullptr;  // gases first, or ions alone
    QLabel* summaryLabel = nullptr;
    QLabel* verdictLabel = nullptr;  // the verdicts with their numbers, above the plot
    // The Explanation tab (plot and tables) and the Report tab, the text Save writes.
    QTabWidget* pages = nullptr;
    QPlainTextEdit* reportText = nullptr;

Q_SIGNALS:
    // The user asked for the compositions at mass.
    void candidatesRequested(int mass);
    // The picked species or mass changed.
    void selectionChanged();
    // Options, Select Elements from the window's own button.
    void selectElementsRequested();

private:
    void OnDocumentChanged();
    void ShowSettings();
    void ApplySettings();
    void FillTable(QTableWidget* widget, const ScanTable& table);
    void SelectRow(QTableWidget* widget, int row);
    // The row whose first column holds number, or -1.
    static int RowWithNumber(const QTableWidget* widget, int number);
    void PickInPlotAndPeaks(int mass);
    void OnMassPicked(int mass);
    void OnGasRowPicked();
    void OnSpeciesRowPicked();
    void OnPeaksRowPicked();
    void ShowContextMenu(QWidget* source, const QPoint& where, std::optional<int> mass);
    void ExportPlot(const char* extension, const char* filter, bool svg);
    void ExportTable(const ScanTable& table, const char* suffix);

    std::shared_ptr<CScanDoc> document_;
    ScanPlot* plot_ = nullptr;
    QTableWidget* gases_ = nullptr;
    QWidget* gasesBox_ = nullptr;
    QLabel* speciesLabel_ = nullptr;
    QTableWidget* species_ = nullptr;
    QTableWidget* peaks_ = nullptr;
    QWidget* scanSetting_ = nullptr;  // the scan box with its label, shown for a file of several scans
    ScanTable gasesTable_;
    ScanTable speciesTable_;
    ScanTable peaksTable_;
    QTimer settingsTimer_;  // a typed atom count is applied once the typing stops
    bool picking_ = false;  // a pick in progress, not to be echoed back
    std::optional<int> pickedMass_;
};

}  // namespace molvane
