#pragma once

#include <memory>
#include <string>

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>

#include "document/qt/report_painter.h"

class QLabel;
class QPrinter;

namespace molvane {

class CMolvaneDoc;

// The scrolling view of a document: the element list or the solutions as
// coloured text. Its state is the scroll state and the picked result;
// everything it draws is computed from the document and the ElementTable.
// It lays itself out when the document says it changed; painting only reads.
class CMolvaneView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CMolvaneView(std::shared_ptr<CMolvaneDoc> document, QWidget* parent = nullptr);
    ~CMolvaneView() override;

    CMolvaneDoc& GetDocument() const { return *document_; }
    const std::shared_ptr<CMolvaneDoc>& DocumentPointer() const { return document_; }

    // The document changed: lays the report out again (the scroll sizes)
    // and draws it at the next paint.
    void OnUpdate();

    // Draws the document and returns the size of the drawing. Serves the
    // screen, the printer, the layout and the tests alike.
    LogicalSize OnDraw(ReportPainter& dc) const;

    // Scrolls for Page Up, Page Down, End, Home and the arrows; returns
    // whether the key is one of those.
    bool OnKeyDown(int key);

    // File, Print: the print dialog, then one page on printer.
    void OnFilePrint(QPrinter& printer);
    // File, Print Preview: the same page in a preview window.
    void OnFilePrintPreview(QPrinter& printer);
    // Draws the page: the top-left part of the drawing, at the size it has
    // on the screen. False (after telling the user) when the printer or its
    // file cannot be opened.
    bool OnPrint(QPrinter& printer);

    bool OnUpdateShowElements() const;      // the check mark of Show Elements in Use
    bool OnUpdateShowCompositions() const;  // the check mark of Show Possible Compositions

    // Scroll state in logical units of 0.01 inch, y growing downwards.
    LogicalSize TotalSize() const { return totalSize_; }
    QPoint ScrollPosition() const;
    void ScrollToPosition(QPoint position);

    // The width in pixels of the report up to the last column that ends
    // within room pixels, with a little white after it: the whole report's
    // when it fits; room when not even the first column does.
    int WholeColumnsWidth(int room) const;

    // Below the report until a first mass is asked about: where to begin.
    static const QString kStartHint;
    bool StartHintShown() const;

    // Drawn after the last result when the search kept only the first 1023.
    static std::string ResultsCutText();

    // The result the user picked, as a row of the document's results; -1
    // when none is picked or the results have changed since.
    int SelectedRow() const;
    // Picks the result shown at place (0 is the first listed); -1 picks none.
    void SelectPlace(int place);
    // The place in the list of the picked result; -1 when none is picked.
    int SelectedPlace() const;
    // The result whose pattern the pattern panel shows: the picked one, or
    // else the first listed; -1 when there are no results.
    int PatternRow() const;
    // The place of the result drawn at a point of the viewport; -1 when the
    // point is on no result.
    int PlaceAt(QPoint viewportPoint) const;

    // The colours of the report.
    static const QColor kBlue;       // atomic numbers, symbols and names
    static const QColor kRed;        // mass numbers, bin numbers, atom counts
    static const QColor kGrey;       // abundances and percentages
    static const QColor kLightGrey;  // the sums
    static const QColor kBlack;      // result numbers
    static const QColor kGreen;      // match scores
    static const QColor kHighlight;  // behind the picked result

Q_SIGNALS:
    // Another result was picked, or the pick was dropped.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    // Shows the start hint in a margin below the report, or hides it.
    void PlaceStartHint();
    LogicalSize DrawElementList(ReportPainter& dc, int cw, int ch) const;
    LogicalSize DrawSolutions(ReportPainter& dc, int cw, int ch) const;
    int ToDeviceX(int logical) const;
    int ToDeviceY(int logical) const;

    void ScrollToPlace(int place);
    // The lines above the first result: the settings line, where the document has one.
    int HeaderRows() const;

    std::shared_ptr<CMolvaneDoc> document_;

    LogicalSize totalSize_;
    int selectedRow_ = -1;       // a row of the results
    int selectedVersion_ = -1;   // the document's resultsVersion when it was picked
    int rowHeight_ = 0;          // logical units, from the last layout
    bool printing_ = false;      // the picked result is not highlighted on paper
    std::string runningText_;    // what the last layout said of the work in progress
    QLabel* startHint_ = nullptr;
};

}  // namespace molvane
