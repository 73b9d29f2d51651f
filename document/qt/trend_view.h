#pragma once

#include <memory>

#include <QWidget>

#include "document/qt/trend_doc.h"

class QCheckBox;
class QLabel;
class QSplitter;
class QTableWidget;
class QPainter;
class QPrinter;
class QRectF;

namespace molvane {

class TrendPlot;

// A Trend window's body: every channel against time, a table of the
// channels (shown or hidden, and a threshold each), and a readout of the
// time and values under the pointer.
class CTrendView : public QWidget {
    Q_OBJECT

public:
    explicit CTrendView(std::shared_ptr<CTrendDoc> document, QWidget* parent = nullptr);
    ~CTrendView() override;

    CTrendDoc& GetDocument() const { return *document_; }
    const std::shared_ptr<CTrendDoc>& DocumentPointer() const { return document_; }
    TrendPlot& Plot() const { return *plot_; }
    QTableWidget& Channels() const { return *channels_; }
    QLabel& Readout() const { return *readout_; }
    QCheckBox& LogScale() const { return *logScale_; }

    bool IsLogScale() const;
    void SetLogScale(bool on);
    // View, Whole Trend: every time again, as Home in the plot.
    void OnHome();

    // File, Export: the plot as shown (PNG with the file's name and the
    // axes' captions, or SVG), or its readings as CSV. The CSV export says
    // whether it was written.
    void OnExportPng();
    void OnExportSvg();
    bool OnExportCsv();
    // File, Print and Print Preview: the plot as shown, with its title, on a landscape page.
    void OnFilePrint(QPrinter& printer);
    void OnFilePrintPreview(QPrinter& printer);
    void PrintPage(QPrinter& printer) const;

    // The plot as exported and printed: a title line naming the file above it.
    static void PaintWithTitle(QPainter& painter, const QRectF& area, const TrendPlotData& data, const QString& title);

Q_SIGNALS:
    // A series' scan was double-clicked in the plot.
    void scanRequested(int scan);

private:
    // "leak-check.txt (mbar)": the file, and the unit where there is one.
    QString PictureTitle() const;
    void Refresh();
    void FillChannels();
    // The table as wide as its columns, up to a third of the view; the plot takes the rest.
    void FitChannels();
    void resizeEvent(QResizeEvent* event) override;
    void ExportPlot(const char* extension, const char* filter, bool svg);

    std::shared_ptr<CTrendDoc> document_;
    TrendPlot* plot_ = nullptr;
    QTableWidget* channels_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int channelsWidth_ = 0;  // what the table's columns need
    QLabel* readout_ = nullptr;
    QCheckBox* logScale_ = nullptr;
    bool filling_ = false;
};

}  // namespace molvane
