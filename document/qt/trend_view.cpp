/*
 * Builds a trend window's body: a log-scale box and a cursor readout on top, and a splitter below
 * holding the plot and a table of its channels. The document's changed signal drives Refresh,
 * which copies the document's plot data into the plot and rebuilds the table from it. Table edits
 * go to the plot, and the plot's channelsChanged rebuilds the table, with filling_ keeping those
 * rebuilds from being read back as edits. Exports and printing paint the plot's current data, not
 * the document's, through PaintWithTitle.
 */
#include "document/qt/trend_view.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "document/qt/drawing_export.h"
#include "document/qt/platform_services.h"

namespace molvane {

namespace {

// Column 1 holds the channel's name and is used as a bare index below.
constexpr int kShowColumn = 0;
constexpr int kThresholdColumn = 2;
// Export sizes in pixels for PNG and in drawing units for SVG, both 16:9.
const QSize kPngSize(1600, 900);
const QSize kSvgSize(1200, 675);

}  // namespace

CTrendView::CTrendView(std::shared_ptr<CTrendDoc> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document))
{
    plot_ = new TrendPlot;
    readout_ = new QLabel;
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Many channels make a long line: it wraps rather than widen the window past its frame.
    readout_->setWordWrap(true);
    // Checked to agree with TrendPlotData's default of a log scale; Refresh copies the box into
    // every new plot data, so a refresh never overrides the user's choice.
    logScale_ = new QCheckBox("&Log scale");
    logScale_->setChecked(true);
    channels_ = new QTableWidget(0, 3);
    channels_->setHorizontalHeaderLabels({"Show", "Channel", "Threshold"});
    channels_->verticalHeader()->hide();
    channels_->horizontalHeader()->setStretchLastSection(true);
    channels_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any key starts editing, so typing over a selected threshold cell replaces it; the show and
    // name items are made without ItemIsEditable, so only the threshold column edits.
    channels_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);

    auto* top = new QHBoxLayout;
    top->addWidget(logScale_);
    top->addSpacing(12);
    top->addWidget(readout_, 1);
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->addWidget(plot_);
    splitter_->addWidget(channels_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter_, 1);

    connect(logScale_, &QCheckBox::toggled, plot_, &TrendPlot::SetLogScale);
    // A channel's name and value stay together where the line wraps.
    connect(plot_, &TrendPlot::cursorMoved, readout_,
            [this](QString text) { readout_->setText(text.replace(": ", QStringLiteral(":\u00A0"))); });
    // A legend click in the plot changes a channel's visibility there; this rebuild shows it in
    // the table too.
    connect(plot_, &TrendPlot::channelsChanged, this, &CTrendView::FillChannels);
    connect(channels_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // FillChannels' own setItem and setCheckState calls raise itemChanged; without this guard
        // every rebuild would be sent back into the plot.
        if (filling_)
            return;
        // Rows match channels one to one, so the row is the channel index the plot's setters take.
        const int row = item->row();
        if (item->column() == kShowColumn) {
            plot_->SetChannelVisible(row, item->checkState() == Qt::Checked);
        } else if (item->column() == kThresholdColumn) {
            // An empty cell clears the threshold; anything but a number above 0 is refused.
            const QString text = item->text().trimmed();
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (text.isEmpty()) {
                plot_->SetThreshold(row, std::nullopt);
            } else if (ok && std::isfinite(value) && value > 0.0) {
                plot_->SetThreshold(row, value);
            } else {
                GetDocument().services.ShowMessage("\"" + text.toStdString() +
                                                   "\" is no threshold: give a number above 0, or nothing.");
                // The plot still holds the old threshold, so refilling puts it back in the cell in
                // place of the refused text, e.g. "-1" or "abc".
                FillChannels();
            }
        }
    });
    connect(plot_, &TrendPlot::timeActivated, this, [this](double time) {
        // A time that ScanAt maps to no scan emits nothing.
        if (const std::optional<int> scan = GetDocument().ScanAt(time))
            Q_EMIT scanRequested(*scan);
    });
    connect(document_.get(), &CTrendDoc::changed, this, &CTrendView::Refresh);
    // Called last, once every connection is in place, to fill the plot and the table the first
    // time.
    Refresh();
}

CTrendView::~CTrendView() = default;

void CTrendView::Refresh()
{
    TrendPlotData data = GetDocument().PlotData();
    data.logScale = logScale_->isChecked();
    plot_->SetData(std::move(data));
    FillChannels();
}

void CTrendView::FillChannels()
{
    filling_ = true;
    const TrendPlotData& data = plot_->Data();
    // Rows beyond the channel count are dropped; each row's items are replaced on every fill.
    channels_->setRowCount(static_cast<int>(data.channels.size()));
    for (int row = 0; row < static_cast<int>(data.channels.size()); ++row) {
        const TrendPlotData::Channel& channel = data.channels[static_cast<std::size_t>(row)];
        auto* show = new QTableWidgetItem;
        show->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        show->setCheckState(channel.visible ? Qt::Checked : Qt::Unchecked);
        show->setBackground(PlotEntryColour(row));
        channels_->setItem(row, kShowColumn, show);
        auto* name = new QTableWidgetItem(channel.name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        channels_->setItem(row, 1, name);
        channels_->setItem(row, kThresholdColumn,
                           new QTableWidgetItem(channel.threshold ? QString::number(*channel.threshold, 'E', 2) : QString()));
    }
    channels_->resizeColumnToContents(kShowColumn);
    channels_->resizeColumnToContents(1);
    // The table shows its columns whole beside the plot.
    // The threshold column stretches, so its own width is no measure of what it needs.
    int width = channels_->frameWidth() * 2 + 8 + channels_->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < channels_->columnCount(); ++column)
        width += column == kThresholdColumn ? 90 : channels_->columnWidth(column);
    channelsWidth_ = width;
    // Cleared before fitting, so only the rebuild itself is guarded.
    filling_ = false;
    FitChannels();
}

void CTrendView::FitChannels()
{
    const int total = splitter_->width() - splitter_->handleWidth();
    // Before the splitter is first laid out its width can be 0; nothing is set then, and
    // resizeEvent fits it later.
    if (total <= 0 || channelsWidth_ <= 0)
        return;
    // E.g. total 900 and need 207: the table gets 207 and the plot 693; at total 450 the table is
    // held to 150.
    const int table = std::min(channelsWidth_, total / 3);
    splitter_->setSizes({total - table, table});
}

void CTrendView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The splitter takes its new width as the layout sets it, before this.
    FitChannels();
}

void CTrendView::PaintWithTitle(QPainter& painter, const QRectF& area, const TrendPlotData& data, const QString& title)
{
    // Saved and restored around the title so the plot is laid out with the painter's own font and
    // pen.
    painter.save();
    painter.fillRect(area, Qt::white);
    QFont font = painter.font();
    font.setPointSizeF(11.0);
    font.setBold(true);
    painter.setFont(font);
    // Measured on the painter's device, so on a printer the title line scales with its resolution;
    // the plot is given the area below this line.
    const double line = QFontMetricsF(font, painter.device()).height() * 1.6;
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignCenter, title);
    painter.restore();
    PaintTrendPlot(painter, LayOutTrendPlot(area.adjusted(0, line, 0, 0), data));
}

void CTrendView::ExportPlot(const char* extension, const char* filter, bool svg)
{
    CTrendDoc& document = GetDocument();
    const std::optional<std::string> path =
        document.ChooseOutputFile(document.NameBesideTrend(std::string("-plot") + extension), extension, filter);
    if (!path)
        return;
    // A copy whose columns share the plot's readings through their shared pointers; the drawing
    // captures it by reference and is used only within this call.
    const TrendPlotData data = plot_->Data();
    const QString title = PictureTitle();
    const Drawing drawing = [&data, &title](QPainter& painter, const QRectF& area) {
        PaintWithTitle(painter, area, data, title);
    };
    QString error;
    const QString file = QString::fromStdString(*path);
    const bool written = svg ? ExportSvg(drawing, file, kSvgSize, title, "Trend plot", error)
                             : ExportPng(drawing, file, kPngSize, error);
    if (!written)
        document.services.ShowMessage(*path + " could not be saved.\n" + error.toStdString());
}

void CTrendView::OnExportPng()
{
    ExportPlot(".png", "PNG image (*.png)|*.png|All files(*.*)|*.*||", false);
}

void CTrendView::OnExportSvg()
{
    ExportPlot(".svg", "SVG drawing (*.svg)|*.svg|All files(*.*)|*.*||", true);
}

bool CTrendView::OnExportCsv()
{
    CTrendDoc& document = GetDocument();
    const std::optional<std::string> path =
        document.ChooseOutputFile(document.NameBesideTrend("-shown.csv"), ".csv", "CSV file (*.csv)|*.csv|All files(*.*)|*.*||");
    if (!path)
        return false;
    // The plot's data, with its hidden channels and window, is written, not the document's whole
    // trend.
    const std::string csv = document.Csv(plot_->Data());
    QString error;
    if (!WriteBytes(QString::fromStdString(*path), QByteArray(csv.data(), static_cast<qsizetype>(csv.size())), error)) {
        document.services.ShowMessage(*path + " could not be saved.\n" + error.toStdString());
        return false;
    }
    return true;
}

bool CTrendView::IsLogScale() const
{
    return logScale_->isChecked();
}

void CTrendView::SetLogScale(bool on)
{
    logScale_->setChecked(on);
}

void CTrendView::OnHome()
{
    // No window means every time of the shown channels.
    plot_->ZoomTo(std::nullopt);
}

QString CTrendView::PictureTitle() const
{
    const QString unit = plot_->Data().unit;
    // E.g. title "leak-check.txt" and unit "mbar" give "leak-check.txt (mbar)"; an empty unit adds
    // nothing.
    return GetDocument().Title() + (unit.isEmpty() ? QString() : " (" + unit + ")");
}

void CTrendView::OnFilePrint(QPrinter& printer)
{
    PrintDocument(GetDocument().services, printer, GetDocument().Title(), [this](QPrinter& target) { PrintPage(target); });
}

void CTrendView::OnFilePrintPreview(QPrinter& printer)
{
    PreviewDocument(GetDocument().services, printer, GetDocument().Title(), [this](QPrinter& target) { PrintPage(target); });
}

void CTrendView::PrintPage(QPrinter& printer) const
{
    QPainter painter;
    // When printing cannot begin, nothing is painted and the painter is left unstarted.
    if (!BeginPrinting(painter, printer, GetDocument().services))
        return;
    const QRect page = painter.viewport();
    // The plot at the page's width, no taller than a screen's proportions allow.
    const double height = std::min<double>(page.height(), page.width() * 0.65);
    PaintWithTitle(painter, QRectF(0, 0, page.width(), height), plot_->Data(), PictureTitle());
    painter.end();
}

}  // namespace molvane
