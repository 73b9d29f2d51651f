/*
 * Builds and runs the window for one scan document: a flowing row of settings, a summary, a tab
 * with the plot above tables of gases, leftover ions and peaks, and a tab with the report text.
 * Document signals drive OnDocumentChanged and ShowSettings, which rebuild the plot data and
 * tables and set every widget from the document. Edits in the widgets go back as a new
 * ScanSettings through ApplySettings or OnNoiseFloor, with the spin boxes held back by a short
 * timer. A mass or species picked in the plot or in any table is carried to the others by
 * OnMassPicked and the row handlers, and the picking_ flag keeps the signals those updates raise
 * from coming back in. Plot exports, CSV files and printing reuse the plot's current data with
 * LayOutScanPlot and PaintScanPlot.
 */
#include "document/qt/scan_view.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/noise_floor.h"
#include "document/explain_report.h"
#include "document/qt/drawing_export.h"
#include "document/qt/flow_layout.h"
#include "document/qt/platform_services.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_plot.h"
#include "document/qt/shared_element_table.h"

namespace molvane {

namespace {

// The exported pictures: a wide plot, as on screen.
constexpr QSize kPngSize(1600, 900);
constexpr QSize kSvgSize(960, 540);
// A typed atom count waits this long for the next key before it applies.
constexpr int kSettingsDelayMs = 400;

// A table cell that sorts by its number where it has one.
class Item : public QTableWidgetItem {
public:
    // The cell shows its text; a number, when it has one, drives sorting and right-aligns the
    // cell. The flags leave out editing.
    explicit Item(const ScanTable::Cell& cell) : QTableWidgetItem(cell.text), value_(cell.value)
    {
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (value_)
            setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Two cells that both carry numbers compare by value, so 9 sorts before 10. A text cell, or an
    // item of another type, falls back to QTableWidgetItem's text comparison.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const auto* item = dynamic_cast<const Item*>(&other);
        if (item != nullptr && value_ && item->value_)
            return *value_ < *item->value_;
        return QTableWidgetItem::operator<(other);
    }

private:
    std::optional<double> value_;
};

// Makes a read-only table that selects one whole row at a time, shows the view's own context menu,
// and has rows 6 pixels taller than its font.
QTableWidget* NewTable(const QString& name, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);  // Tab goes on to the next part of the window
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // A click on a header sorts by that column; first in the explanation's order.
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    return table;
}

}  // namespace

// Text like "Elements: C H N O" is words, while "28  N2  1.2E-06", with its double spaces, is
// columns.
bool IsLineOfWords(const QString& line)
{
    // Columns are set apart by runs of blanks; words by one.
    return !line.trimmed().contains("  ");
}

QStringList WrapLines(const QStringList& lines, const QFontMetrics& metrics, int width)
{
    QStringList wrapped;
    for (const QString& line : lines) {
        // Lines that fit, and column lines of any width, pass through unchanged; for column lines
        // the printout shrinks the font instead.
        if (metrics.horizontalAdvance(line) <= width || !IsLineOfWords(line)) {
            wrapped << line;
            continue;
        }
        // Further lines stand in under the first one's text, after its label.
        const qsizetype lead = line.size() - QString(line).remove(QRegularExpression("^ +")).size();
        const qsizetype colon = line.indexOf(": ");
        // With a colon in the first 40 characters, further lines line up after "label: ", so
        // "Elements: C H" puts them 10 spaces in; otherwise they go 4 spaces deeper than the
        // line's own indent.
        const QString indent(colon > 0 && colon < 40 ? colon + 2 : lead + 4, ' ');
        QString current(lead, ' ');
        bool first = true;
        for (const QString& word : line.mid(lead).split(' ', Qt::SkipEmptyParts)) {
            const QString candidate = first ? current + word : current + ' ' + word;
            // The first word goes on even when it is too wide, so each output line holds at least
            // one word and a word longer than the width stays whole.
            if (!first && metrics.horizontalAdvance(candidate) > width) {
                wrapped << current;
                current = indent + word;
            } else {
                current = candidate;
            }
            first = false;
        }
        wrapped << current;
    }
    return wrapped;
}

// Index and count are raised to 1, so a value of 0 still reads "scan 1 of 1".
QString PictureTitle(const CScanDoc& doc)
{
    const MeasuredSpectrum& spectrum = doc.Spectrum();
    const QString file = QFileInfo(QString::fromStdString(doc.Path())).fileName();
    return QString("%1, scan %2 of %3").arg(file).arg(std::max(1, spectrum.scanIndex)).arg(std::max(1, spectrum.scanCount));
}

double PaintPictureTitle(QPainter& painter, const QRectF& area, const QString& title, int dpi)
{
    painter.save();
    QFont font = painter.font();
    // dpi × 13 / 72 pixels is 13 points; at 96 dpi the integer division gives 17 pixels.
    font.setPixelSize(std::max(1, dpi * 13 / 72));  // 13 points
    font.setBold(true);
    painter.setFont(font);
    // The band is 1.6 font heights, painted white, and its height is returned so the caller can
    // start the plot below it.
    const double height = painter.fontMetrics().height() * 1.6;
    painter.fillRect(QRectF(area.topLeft(), QSizeF(area.width(), height)), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), height), Qt::AlignCenter, title);
    painter.restore();
    return height;
}

CScanView::CScanView(std::shared_ptr<CScanDoc> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document))
{
    elementsButton = new QPushButton(this);
    maxAtomsBox = new QSpinBox(this);
    maxAtomsBox->setRange(1, 60);
    maxAtomsBox->setToolTip("The largest number of atoms in an ion");
    noiseFloorButton = new QPushButton(this);
    noiseFloorButton->setToolTip(QString("Set the noise floor, or let it be ") + NoiseFloorRuleText(kExplainNoiseFloor));
    doublyChargedBox = new QCheckBox("Doubly charged ions", this);
    scanBox = new QSpinBox(this);
    scanBox->setToolTip("Which scan of the file is explained");
    logScaleBox = new QCheckBox("Logarithmic scale", this);
    logScaleBox->setChecked(true);
    explainByBox = new QComboBox(this);
    explainByBox->addItems({"Gases, then leftover ions", "Ions alone"});
    explainByBox->setToolTip("Explain the scan by the gas library's gases first, or by ions alone");
    summaryLabel = new QLabel(this);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel->setWordWrap(true);

    // The settings flow onto as many rows as the window's width needs, so
    // that a narrow window shows every setting whole; the summary below them.
    auto* settings = new FlowLayout;
    settings->setSpacing(6);
    // Each field goes into a small widget with its label, so the flow layout moves the pair as
    // one; setBuddy lets the label's mnemonic focus the field.
    const auto labelled = [this](const QString& text, QWidget* field) {
        auto* pair = new QWidget(this);
        auto* pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(text, pair);
        label->setBuddy(field);
        field->setParent(pair);
        pairLayout->addWidget(label);
        pairLayout->addWidget(field);
        return pair;
    };
    settings->addWidget(elementsButton);
    settings->addWidget(labelled("Max &atoms", maxAtomsBox));
    settings->addWidget(noiseFloorButton);
    settings->addWidget(doublyChargedBox);
    // Kept so the scan setting can be hidden while the file holds a single scan.
    scanSetting_ = labelled("Scan", scanBox);
    settings->addWidget(scanSetting_);
    settings->addWidget(logScaleBox);

    // How the scan is explained, and what that says, right above the plot.
    auto* explainRow = new QHBoxLayout;
    auto* explainByLabel = new QLabel("E&xplain by", this);
    explainByLabel->setBuddy(explainByBox);
    explainRow->addWidget(explainByLabel);
    explainRow->addWidget(explainByBox);
    verdictLabel = new QLabel(this);
    verdictLabel->setObjectName("verdictLine");
    verdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verdictLabel->setWordWrap(true);
    explainRow->addWidget(verdictLabel, 1);

    plot_ = new ScanPlot(this);
    plot_->setObjectName("scanPlot");
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    gases_ = NewTable("gasesTable", this);
    species_ = NewTable("speciesTable", this);
    peaks_ = NewTable("peaksTable", this);

    auto* tables = new QSplitter(Qt::Horizontal, this);
    auto* speciesBox = new QWidget(tables);
    auto* speciesLayout = new QVBoxLayout(speciesBox);
    speciesLayout->setContentsMargins(0, 0, 0, 0);
    speciesLabel_ = new QLabel("Species", speciesBox);
    speciesLayout->addWidget(speciesLabel_);
    speciesLayout->addWidget(species_);
    auto* peaksBox = new QWidget(tables);
    auto* peaksLayout = new QVBoxLayout(peaksBox);
    peaksLayout->setContentsMargins(0, 0, 0, 0);
    peaksLayout->addWidget(new QLabel("Peaks", peaksBox));
    peaksLayout->addWidget(peaks_);
    tables->addWidget(speciesBox);
    tables->addWidget(peaksBox);
    tables->setChildrenCollapsible(false);

    // The gases first, under the plot; then the ions they leave and the peaks.
    gasesBox_ = new QWidget(this);
    auto* gasesLayout = new QVBoxLayout(gasesBox_);
    gasesLayout->setContentsMargins(0, 0, 0, 0);
    gasesLayout->addWidget(new QLabel("Gases", gasesBox_));
    gasesLayout->addWidget(gases_);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(plot_);
    split->addWidget(gasesBox_);
    split->addWidget(tables);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 2);
    split->setChildrenCollapsible(false);

    // The report that Save writes, as it reads, beside the explanation.
    reportText = new QPlainTextEdit(this);
    reportText->setObjectName("reportText");
    reportText->setReadOnly(true);
    reportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pages = new QTabWidget(this);
    pages->setDocumentMode(true);
    pages->addTab(split, "&Explanation");
    pages->addTab(reportText, "&Report");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(settings);
    layout->addWidget(summaryLabel);
    layout->addLayout(explainRow);
    layout->addWidget(pages, 1);

    // Tab from the plot to the tables and round through the settings.
    setTabOrder(plot_, gases_);
    setTabOrder(gases_, species_);
    setTabOrder(species_, peaks_);
    setTabOrder(peaks_, elementsButton);
    setTabOrder(elementsButton, maxAtomsBox);
    setTabOrder(maxAtomsBox, noiseFloorButton);
    setTabOrder(noiseFloorButton, doublyChargedBox);
    setTabOrder(doublyChargedBox, scanBox);
    setTabOrder(scanBox, logScaleBox);
    setTabOrder(logScaleBox, explainByBox);

    // Each spin box change restarts a 400 ms single-shot timer, so typing "12" applies once; the
    // check box and combo box apply at once. All four skip while picking_ is set, which
    // ShowSettings does while it writes the document's values back into them.
    settingsTimer_.setSingleShot(true);
    settingsTimer_.setInterval(kSettingsDelayMs);
    connect(&settingsTimer_, &QTimer::timeout, this, &CScanView::ApplySettings);
    connect(maxAtomsBox, &QSpinBox::valueChanged, this, [this] {
        if (!picking_)
            settingsTimer_.start();
    });
    connect(scanBox, &QSpinBox::valueChanged, this, [this] {
        if (!picking_)
            settingsTimer_.start();
    });
    connect(doublyChargedBox, &QCheckBox::toggled, this, [this] {
        if (!picking_)
            ApplySettings();
    });
    connect(explainByBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!picking_)
            ApplySettings();
    });
    connect(noiseFloorButton, &QPushButton::clicked, this, &CScanView::OnNoiseFloor);
    connect(elementsButton, &QPushButton::clicked, this, &CScanView::selectElementsRequested);
    connect(logScaleBox, &QCheckBox::toggled, this, &CScanView::SetLogScale);

    // A mass picked in the plot goes to OnMassPicked, which carries it to the tables.
    connect(plot_, &ScanPlot::massSelected, this, &CScanView::OnMassPicked);
    connect(plot_, &ScanPlot::massActivated, this, [this](int mass) { Q_EMIT candidatesRequested(mass); });
    // A right-click over a mass picks it before the menu opens, so the menu's Candidates entry
    // names that mass.
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
        const std::optional<int> mass = plot_->Layout().MassAt(where.x());
        if (mass)
            plot_->SelectMass(mass);
        ShowContextMenu(plot_, where, mass);
    });
    connect(gases_, &QTableWidget::itemSelectionChanged, this, &CScanView::OnGasRowPicked);
    connect(species_, &QTableWidget::itemSelectionChanged, this, &CScanView::OnSpeciesRowPicked);
    connect(peaks_, &QTableWidget::itemSelectionChanged, this, &CScanView::OnPeaksRowPicked);
    // A double-click requests candidates for the number read from a fixed column of each table:
    // the first of the peaks, the fifth of the species, the fourth of the gases.
    connect(peaks_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = peaks_->item(row, 0))
            Q_EMIT candidatesRequested(item->text().toInt());
    });
    connect(species_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = species_->item(row, 4))
            Q_EMIT candidatesRequested(item->text().toInt());
    });
    connect(gases_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = gases_->item(row, 3))
            Q_EMIT candidatesRequested(item->text().toInt());
    });
    for (QTableWidget* table : {gases_, species_, peaks_}) {
        // A right-click selects the row under it, which through itemSelectionChanged updates
        // pickedMass_; the menu then offers that mass, or none below the last row.
        connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& where) {
            const int row = table->rowAt(where.y());
            if (row >= 0)
                table->selectRow(row);
            ShowContextMenu(table->viewport(), where, row >= 0 ? SelectedMass() : std::nullopt);
        });
    }

    // Three signals refresh the view, and the first fill is done at once, so the view is complete
    // before any of them fires.
    connect(document_.get(), &CScanDoc::changed, this, &CScanView::OnDocumentChanged);
    connect(document_.get(), &CScanDoc::workChanged, this, &CScanView::ShowSettings);
    connect(&document_->elements, &SharedElementTable::changed, this, &CScanView::ShowSettings);
    OnDocumentChanged();
    // Focus given to the view goes to the plot.
    setFocusProxy(plot_);
}

CScanView::~CScanView() = default;

// Writes the document's state into every setting and into the summary. picking_ is raised for the
// duration and then set back to its old value rather than cleared, so a call from inside
// OnDocumentChanged leaves that call's guard in place.
void CScanView::ShowSettings()
{
    const bool wasPicking = std::exchange(picking_, true);
    const CScanDoc& doc = GetDocument();
    const ScanSettings& settings = doc.Settings();
    // A long selection is counted, so that the button keeps the settings beside it in view.
    const QStringList symbols = QString::fromStdString(SelectedSymbols(doc.elements.table)).split(' ');
    if (!doc.elements.table.selectionGiven) {
        // The untouched default: the explanation takes the vacuum elements, not all of these.
        elementsButton->setText("Elements: none chosen...");
        elementsButton->setToolTip("No selection given: the leftover ions come from the elements vacuum systems "
                                   "hold, and every library gas may take part\nSelect Elements (Enter) chooses them");
    } else {
        elementsButton->setText(symbols.size() > 10 ? QString("Elements: %1 selected...").arg(symbols.size())
                                                    : "Elements: " + symbols.join(' ') + "...");
        elementsButton->setToolTip("The elements the explanation may use: " + symbols.join(' ') +
                                   "\nSelect Elements (Enter) changes them");
    }
    // While the timer runs, the user is still changing a spin box, so its value is not overwritten
    // by the document's older one.
    if (!settingsTimer_.isActive())
        maxAtomsBox->setValue(settings.maxAtoms);
    const std::optional<ScanExplanation>& explanation = doc.Explanation();
    const std::string unit = UnitSuffix(&doc.Spectrum());
    QString floor;
    // Three texts: a floor the user set, with its unit; a floor an explanation estimated; or
    // neither yet.
    if (IsUserNoiseFloor(settings.noiseFloor))
        floor = "Noise floor " + QString::fromStdString(ScientificText(settings.noiseFloor) + unit) + "...";
    else if (explanation && explanation->noiseFloorEstimated)
        floor = "Noise floor " + QString::fromStdString(ScientificText(explanation->noiseFloor) + unit) + " (estimated)...";
    else
        floor = "Noise floor estimated...";
    noiseFloorButton->setText(floor);
    doublyChargedBox->setChecked(settings.doublyCharged);
    explainByBox->setCurrentIndex(settings.byIons ? 1 : 0);
    const int scans = doc.Spectrum().scanCount;
    scanBox->setRange(1, std::max(1, scans));
    // The scan being read, once the user chose it; until it is in, the one shown stays.
    const bool readingScan = doc.Reading() && doc.HasScan() && doc.Settings().scan > 0;
    if (!settingsTimer_.isActive())
        scanBox->setValue(readingScan ? doc.Settings().scan : doc.Spectrum().scanIndex);
    scanBox->setSuffix(QString(" of %1").arg(scans));
    scanSetting_->setVisible(scans > 1);

    QString summary;
    if (!doc.HasScan()) {
        summary = doc.Reading() ? "Reading " + doc.Title() + "..." : "No scan.";
    } else if (explanation) {
        if (doc.ExplainedWithDefaultElements() && doc.ExplainedTable() != nullptr) {
            // The default-elements sentence comes first, then a count such as "3 masses stand
            // clear of the noise; 2 gases and 4 ions explain them.", with singular forms for a
            // count of 1.
            summary = QString("No selection given: the leftover ions come from the elements vacuum systems hold (%1)%2. ")
                          .arg(QString::fromStdString(SelectedSymbols(*doc.ExplainedTable())))
                          .arg(explanation->gasesTried ? ", and every library gas may take part" : "");
        }
        const std::size_t peaks = explanation->peaks.size();
        const std::size_t ions = explanation->species.size();
        summary += QString("%1 %2 clear of the noise; ").arg(peaks).arg(peaks == 1 ? "mass stands" : "masses stand");
        if (explanation->gasesTried) {
            const std::size_t gases = explanation->gases.size();
            summary += QString("%1 %2 and %3 %4 them.")
                           .arg(gases)
                           .arg(gases == 1 ? "gas" : "gases")
                           .arg(ions)
                           .arg(ions == 1 ? "ion explain" : "ions explain");
        } else {
            summary += QString("%1 %2 them.").arg(ions).arg(ions == 1 ? "ion explains" : "ions explain");
        }
        if (!explanation->unexplained.empty()) {
            QStringList masses;
            for (const int mass : explanation->unexplained)
                masses << QString::number(mass);
            summary += " Unexplained: " + masses.join(", ") + ".";
        }
        if (!explanation->cappedPeaks.empty() || !explanation->trimmedPeaks.empty())
            summary += " Not every composition was tried: see the Report tab.";
    } else {
        summary = "Not explained yet.";
    }
    // A read of a chosen scan is reported in preference to the busy note.
    if (readingScan)
        summary += QString(" Reading scan %1...").arg(doc.Settings().scan);
    else if (doc.HasScan() && doc.Busy())
        summary += doc.Explanation() ? " Explaining again with the new settings..." : " Explaining...";
    summaryLabel->setText(summary);
    picking_ = wasPicking;
}

// Starts from the document's settings, so a field with no widget here, such as the noise floor,
// keeps its value. Stopping the timer keeps a pending tick from applying the same values again.
void CScanView::ApplySettings()
{
    settingsTimer_.stop();
    CScanDoc& doc = GetDocument();
    ScanSettings settings = doc.Settings();
    settings.maxAtoms = maxAtomsBox->value();
    settings.doublyCharged = doublyChargedBox->isChecked();
    settings.byIons = explainByBox->currentIndex() == 1;
    // The scan box names the scan to show, the one shown included (a read of another is then not wanted).
    if (doc.Spectrum().scanCount > 1)
        settings.scan = scanBox->value();
    doc.SetSettings(settings);
}

void CScanView::OnNoiseFloor()
{
    CScanDoc& doc = GetDocument();
    double floor = doc.Settings().noiseFloor;
    // A false return from the dialog leaves the settings as they are.
    if (!doc.services.RunNoiseFloorDialog(floor, {kExplainNoiseFloor, doc.Spectrum().unit}))
        return;
    ScanSettings settings = doc.Settings();
    // A negative floor is stored as 0.
    settings.noiseFloor = std::max(0.0, floor);
    doc.SetSettings(settings);
}

void CScanView::OnSelectElements()
{
    GetDocument().OnSelectElements();
}

void CScanView::OnToggleDoublyCharged()
{
    // Toggling the box raises toggled, which applies the settings as a click would.
    doublyChargedBox->toggle();
}

// Rebuilds the plot data with the check box's scale and the plot's current zoom range, makes the
// three table models afresh (kept for CSV export), and refills the widgets under picking_, so the
// selection signals raised while tables are cleared and filled pick nothing.
void CScanView::OnDocumentChanged()
{
    const CScanDoc& doc = GetDocument();
    ScanPlotData data = ScanPlotDataOf(doc, logScaleBox->isChecked());
    if (!doc.HasScan() && doc.Reading())
        data.emptyText = "Reading " + doc.Title() + "...";
    // A new explanation keeps the range the user zoomed to.
    data.firstMass = plot_->Data().firstMass;
    data.lastMass = plot_->Data().lastMass;
    plot_->SetData(std::move(data));
    gasesTable_ = GasesTable(doc);
    speciesTable_ = SpeciesTable(doc);
    peaksTable_ = PeaksTable(doc);
    const bool wasPicking = std::exchange(picking_, true);
    // By ions alone there are no gases to show, nor verdicts.
    const bool byGases = !doc.Explanation() || doc.Explanation()->gasesTried;
    gasesBox_->setVisible(byGases);
    speciesLabel_->setText(byGases ? "Leftover ions" : "Ions");
    verdictLabel->setText(VerdictLine(doc));
    FillTable(gases_, gasesTable_);
    // Room for the main gases at least, however the window is split: the
    // header's height is known once it has its labels.
    gases_->setMinimumHeight(gases_->horizontalHeader()->sizeHint().height() +
                             3 * gases_->verticalHeader()->defaultSectionSize() + 2 * gases_->frameWidth());
    FillTable(species_, speciesTable_);
    // Lines as the window shows them; the file keeps its CR LF.
    const QString report = QString::fromStdString(doc.Report()).replace("\r\n", "\n");
    // Only a changed report replaces the text, so an unchanged one keeps the reader's place.
    if (reportText->toPlainText() != report)
        reportText->setPlainText(report.isEmpty() ? QString("No explanation yet.") : report);
    FillTable(peaks_, peaksTable_);
    // picking_ is set back before the pick is re-applied, because OnMassPicked does nothing while
    // it is set.
    picking_ = wasPicking;
    ShowSettings();
    // The pick stays on its mass where the new explanation still has it.
    if (pickedMass_)
        SelectMass(*pickedMass_);
    // Listeners learn of the refilled selection even when no pick was re-applied.
    Q_EMIT selectionChanged();
}

void CScanView::FillTable(QTableWidget* widget, const ScanTable& table)
{
    // Sorting is off while cells are set, so rows do not move under the index being filled;
    // turning it on again sorts by the header's current column and order.
    widget->setSortingEnabled(false);
    widget->clearContents();
    widget->setColumnCount(static_cast<int>(table.header.size()));
    widget->setHorizontalHeaderLabels(table.header);
    widget->setRowCount(static_cast<int>(table.rows.size()));
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        // The widget takes ownership of each new Item.
        for (std::size_t column = 0; column < table.rows[row].size(); ++column)
            widget->setItem(static_cast<int>(row), static_cast<int>(column), new Item(table.rows[row][column]));
    }
    widget->setSortingEnabled(true);  // sorted again as the user last chose
    widget->resizeColumnsToContents();
}

std::optional<int> CScanView::SelectedMass() const
{
    return pickedMass_;
}

// Turns the 1-based number of the selected row into a 0-based species index, or gives -1 when no
// row is selected or the row has no number cell.
int CScanView::SelectedSpecies() const
{
    const QList<QTableWidgetItem*> items = species_->selectedItems();
    if (items.isEmpty())
        return -1;
    // The table may be sorted: the first column holds the species' number.
    QTableWidgetItem* number = species_->item(items.front()->row(), 0);
    return number != nullptr ? number->text().toInt() - 1 : -1;
}

// A negative row, which RowWithNumber gives when nothing matches, clears the selection.
void CScanView::SelectRow(QTableWidget* widget, int row)
{
    if (row < 0) {
        widget->clearSelection();
        return;
    }
    widget->selectRow(row);
    widget->scrollToItem(widget->item(row, 0));
}

void CScanView::SelectMass(int mass)
{
    OnMassPicked(mass);
}

void CScanView::SelectSpecies(int species)
{
    // Found by its number, as the table may be sorted.
    SelectRow(species_, RowWithNumber(species_, species + 1));
}

// Finds the row by the number in its first column; gives -1 when no row has it, an empty table
// included.
int CScanView::RowWithNumber(const QTableWidget* widget, int number)
{
    for (int row = 0; row < widget->rowCount(); ++row) {
        if (const QTableWidgetItem* item = widget->item(row, 0); item && item->text().toInt() == number)
            return row;
    }
    return -1;
}

// pickedMass_ is set first. plot_->SelectMass may emit massSelected, which reaches OnMassPicked
// while the callers hold picking_, so it returns at once.
void CScanView::PickInPlotAndPeaks(int mass)
{
    pickedMass_ = mass;
    plot_->SelectMass(mass);
    SelectRow(peaks_, RowWithNumber(peaks_, mass));
}

// Carries a picked mass to the plot, the peaks, the ions and the gases; picking_ keeps the
// selection signals of those tables from calling back in.
void CScanView::OnMassPicked(int mass)
{
    if (picking_)
        return;
    picking_ = true;
    PickInPlotAndPeaks(mass);
    // The ion that gives the most at this mass, whose pattern then shows;
    // in the plot, the gas or ion that gives the most.
    int species = -1;
    std::optional<int> part;
    if (const std::optional<ScanExplanation>& explanation = GetDocument().Explanation()) {
        const auto found = std::find_if(explanation->masses.begin(), explanation->masses.end(),
                                        [mass](const ExplainedMass& m) { return m.mass == mass; });
        if (found != explanation->masses.end() && !found->contributions.empty()) {
            // The plot part comes from the mass's first contribution, gas or ion; the species row
            // from the first contribution that is not a gas.
            part = PlotPartOf(*explanation, found->contributions.front());
            const auto ion = std::find_if(found->contributions.begin(), found->contributions.end(),
                                          [](const Contribution& c) { return !c.gas; });
            if (ion != found->contributions.end())
                species = ion->species;
        }
    }
    if (species >= 0)
        SelectSpecies(species);
    else
        species_->clearSelection();
    // The gas that gives the most there, when a gas does.
    const std::optional<ScanExplanation>& shown = GetDocument().Explanation();
    // Plot parts below the number of gases are gases, found in the gases table by their 1-based
    // number; a part past them is an ion and leaves the gases table unselected.
    if (part && shown && *part < static_cast<int>(shown->gases.size()))
        SelectRow(gases_, RowWithNumber(gases_, *part + 1));
    else
        gases_->clearSelection();
    // The plot outlines the part whether it is a gas or an ion.
    plot_->SelectSpecies(part);
    picking_ = false;
    Q_EMIT selectionChanged();
}

void CScanView::OnSpeciesRowPicked()
{
    if (picking_)
        return;
    // Ignores rows with no number and species outside the explanation, such as rows left from an
    // earlier fill.
    const int species = SelectedSpecies();
    const std::optional<ScanExplanation>& explanation = GetDocument().Explanation();
    if (species < 0 || !explanation || species >= static_cast<int>(explanation->species.size()))
        return;
    picking_ = true;
    PickInPlotAndPeaks(explanation->species[static_cast<std::size_t>(species)].mz);
    // The ion's plot part is found through PlotPartOf with a zero-sized contribution that is not a
    // gas.
    plot_->SelectSpecies(PlotPartOf(*explanation, {species, 0.0, false}));
    picking_ = false;
    Q_EMIT selectionChanged();
}

void CScanView::OnGasRowPicked()
{
    if (picking_)
        return;
    const QList<QTableWidgetItem*> items = gases_->selectedItems();
    const std::optional<ScanExplanation>& explanation = GetDocument().Explanation();
    if (items.isEmpty() || !explanation)
        return;
    // The table may be sorted: the first column holds the gas's number.
    const QTableWidgetItem* number = gases_->item(items.front()->row(), 0);
    // The gas's 0-based index; the code also uses it as the gas's plot part below, since gases
    // come first among the parts.
    const int gas = number != nullptr ? number->text().toInt() - 1 : -1;
    if (gas < 0 || gas >= static_cast<int>(explanation->gases.size()))
        return;
    picking_ = true;
    PickInPlotAndPeaks(explanation->gases[static_cast<std::size_t>(gas)].mz);
    species_->clearSelection();
    plot_->SelectSpecies(gas);
    picking_ = false;
    Q_EMIT selectionChanged();
}

void CScanView::OnPeaksRowPicked()
{
    if (picking_)
        return;
    const QList<QTableWidgetItem*> items = peaks_->selectedItems();
    if (items.isEmpty())
        return;
    // The first column's mass goes through OnMassPicked, which selects this same row again along
    // with the rest.
    if (QTableWidgetItem* item = peaks_->item(items.front()->row(), 0))
        OnMassPicked(item->text().toInt());
}

bool CScanView::LogScale() const
{
    return logScaleBox->isChecked();
}

// Called both by the check box's toggled signal and by the menu. A call that disagrees with the
// box only sets the box, whose signal calls back with the same value and then updates the plot;
// only the scale changes, and the zoom stays.
void CScanView::SetLogScale(bool on)
{
    if (logScaleBox->isChecked() != on) {
        logScaleBox->setChecked(on);  // comes back here by its signal
        return;
    }
    ScanPlotData data = plot_->Data();
    data.logScale = on;
    plot_->SetData(std::move(data));
}

void CScanView::ShowContextMenu(QWidget* source, const QPoint& where, std::optional<int> mass)
{
    QMenu menu(this);
    // The text after the tab shows as the shortcut; without a mass the Candidates entry is
    // disabled.
    QAction* candidates = menu.addAction(mass ? QString("Candidates at Mass %1\tCtrl+K").arg(*mass)
                                              : QString("Candidates at This Mass\tCtrl+K"));
    candidates->setEnabled(mass.has_value());
    menu.addSeparator();
    QAction* log = menu.addAction("Logarithmic Scale");
    log->setCheckable(true);
    log->setChecked(LogScale());
    QAction* home = menu.addAction("Whole Scan\tHome");
    // exec waits for a choice; a dismissed menu returns null, which matches none of the actions.
    QAction* chosen = menu.exec(source->mapToGlobal(where));
    if (chosen == candidates && mass)
        Q_EMIT candidatesRequested(*mass);
    else if (chosen == log)
        SetLogScale(!LogScale());
    else if (chosen == home)
        plot_->Zoom(1, 0);
}

void CScanView::OnCandidates()
{
    if (pickedMass_)
        Q_EMIT candidatesRequested(*pickedMass_);
}

// Asks for a path beside the scan, such as one ending in "-plot.png", then paints the title band
// and the plot at a fixed size into PNG or SVG. The copied data keeps the user's range and scale,
// and no pick is passed to the painter.
void CScanView::ExportPlot(const char* extension, const char* filter, bool svg)
{
    const std::optional<std::string> path = GetDocument().ChooseOutputFile(
        GetDocument().NameBesideScan(std::string("-plot") + extension), extension, filter, "Choose another name.");
    if (!path)
        return;
    // The plot as it is shown: its range and scale, without the pick; above
    // it the file and the scan, as a picture read away from the program needs.
    const ScanPlotData data = plot_->Data();
    const QString title = PictureTitle(GetDocument());
    const Drawing drawing = [&data, &title](QPainter& painter, const QRectF& area) {
        // The dpi of whatever device the drawing is painted on sizes its fonts, so text scales
        // with the output's resolution.
        const int dpi = painter.device()->logicalDpiY();
        const double titleHeight = PaintPictureTitle(painter, area, title, dpi);
        const QRectF plotArea = area.adjusted(0, titleHeight, 0, 0);
        PaintScanPlot(painter, LayOutScanPlot(plotArea, data, dpi));
    };
    QString error;
    const QString file = QString::fromStdString(*path);
    const bool written = svg ? ExportSvg(drawing, file, kSvgSize, GetDocument().Title(), "Scan plot", error)
                             : ExportPng(drawing, file, kPngSize, error);
    // A failed write is reported with the path and the writer's error text.
    if (!written)
        GetDocument().services.ShowMessage(*path + " could not be saved.\n" + error.toStdString());
}

void CScanView::OnExportPng()
{
    ExportPlot(".png", "PNG image (*.png)|*.png|All files(*.*)|*.*||", false);
}

void CScanView::OnExportSvg()
{
    ExportPlot(".svg", "SVG drawing (*.svg)|*.svg|All files(*.*)|*.*||", true);
}

// Asks for a CSV path beside the scan with the given suffix, and writes TableCsv's text as bytes.
void CScanView::ExportTable(const ScanTable& table, const char* suffix)
{
    const std::optional<std::string> path =
        GetDocument().ChooseOutputFile(GetDocument().NameBesideScan(std::string(suffix) + ".csv"), ".csv",
                                       "CSV file (*.csv)|*.csv|All files(*.*)|*.*||", "Choose another name.");
    if (!path)
        return;
    const std::string csv = TableCsv(table);
    QString error;
    if (!WriteBytes(QString::fromStdString(*path), QByteArray(csv.data(), static_cast<qsizetype>(csv.size())), error))
        GetDocument().services.ShowMessage(*path + " could not be saved.\n" + error.toStdString());
}

void CScanView::OnExportSpeciesCsv()
{
    ExportTable(speciesTable_, "-species");
}

void CScanView::OnExportPeaksCsv()
{
    ExportTable(peaksTable_, "-peaks");
}

void CScanView::OnFilePrint(QPrinter& printer)
{
    // Print and preview share PrintPages, called with the printer they prepare.
    PrintDocument(GetDocument().services, printer, GetDocument().Title(), [this](QPrinter& target) { PrintPages(target); });
}

void CScanView::OnFilePrintPreview(QPrinter& printer)
{
    PreviewDocument(GetDocument().services, printer, GetDocument().Title(), [this](QPrinter& target) { PrintPages(target); });
}

// Prints the title, then the plot as shown, then the report line by line across as many pages as
// it needs. Stops at once if BeginPrinting fails.
void CScanView::PrintPages(QPrinter& printer) const
{
    QPainter painter;
    if (!BeginPrinting(painter, printer, GetDocument().services))
        return;
    const QRect page = painter.viewport();
    const int dpi = printer.resolution();
    // The title, then the plot as shown, the page's full width and at most half its height.
    QFont titleFont = painter.font();
    titleFont.setPointSizeF(12.0);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    const int titleHeight = painter.fontMetrics().height();
    painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, GetDocument().Title());
    // A page 4800 wide and 6600 high gives min(3300, 2700) = 2700, so the plot keeps a 16:9 shape
    // unless that passes half the page.
    const double plotHeight = std::min(page.height() / 2.0, page.width() * 9.0 / 16.0);
    const QRectF plotArea(0, titleHeight * 1.5, page.width(), plotHeight);
    PaintScanPlot(painter, LayOutScanPlot(plotArea, plot_->Data(), dpi));

    // The report below it, in a fixed-pitch font so its columns line up, page after page.
    QStringList lines = QString::fromStdString(GetDocument().Report()).split("\r\n");
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(8.0);
    // A long line of columns makes the font smaller rather than being cut at
    // the page's edge; a line of words (the elements) wraps instead.
    int widest = 0;
    for (const QString& line : lines) {
        if (!IsLineOfWords(line))
            widest = std::max(widest, QFontMetrics(fixed, &printer).horizontalAdvance(line));
    }
    // A widest line of 6000 on a 4800 page gives 8 × 4800 / 6000 = 6.4 points, and the size never
    // goes under 5.
    if (widest > page.width())
        fixed.setPointSizeF(std::max(5.0, 8.0 * page.width() / widest));
    // Word lines are wrapped with the font's final size, after any shrinking.
    lines = WrapLines(lines, QFontMetrics(fixed, &printer), page.width());
    painter.setFont(fixed);
    painter.setPen(Qt::black);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    int y = static_cast<int>(plotArea.bottom()) + lineHeight;
    for (const QString& line : lines) {
        // A line that would pass the page's bottom starts a new page at the top; if the printer
        // cannot start one, printing stops.
        if (y + lineHeight > page.height()) {
            if (!printer.newPage())
                break;
            y = 0;
        }
        // drawText at a point places the baseline, so the ascent is added to put the line's top at
        // y.
        painter.drawText(QPoint(0, y + painter.fontMetrics().ascent()), line);
        y += lineHeight;
    }
    painter.end();
}

}  // namespace molvane
