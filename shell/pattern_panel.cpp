/*
 * A panel draws a pattern plot and offers a logarithmic-scale switch, PNG and SVG export, and
 * printing. ShowPattern hands the data to the plot. The export and print handlers read it back
 * through Shown. A non-empty title is what enables the buttons and lets the handlers act. Printing
 * uses whatever printer the owner's callback returns.
 */
#include "shell/pattern_panel.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/qt/flow_layout.h"
#include "document/qt/platform_services.h"

namespace molvane {

namespace {

// Both sizes are 3:2, the SVG roughly so, the proportion OnPrint also keeps on paper.
constexpr QSize kPngSize{1200, 800};
constexpr QSize kSvgSize{800, 533};

// The title as a plain file name: no folders, no hidden file, nothing a
// file dialog or a shell would stumble on.
std::string FileNameFor(const QString& title, const std::string& extension)
{
    QString name;
    // Anything else becomes '_': "m/z 28 – a.txt" gives "m_z_28___a_txt", so no slash or dot
    // survives.
    for (const QChar c : title.trimmed())
        name += (c.isLetterOrNumber() || QStringLiteral("-_+,()").contains(c)) ? c : QChar('_');
    if (name.isEmpty())
        name = QStringLiteral("pattern");
    return name.toStdString() + extension;
}

using Exporter = bool (*)(const PatternPlotData&, const QString&, QSize, QString&);

void Export(PlatformServices& services, const PatternPlotData& data, const std::string& extension,
            const std::string& filter, QSize size, Exporter exporter)
{
    // An empty title means no pattern is shown, so there is nothing to export.
    if (data.title.isEmpty())
        return;
    const std::optional<FileChoice> choice =
        ChooseFileToSave(services, {FileDialogRequest::Mode::Save, extension, FileNameFor(data.title, extension), filter});
    if (!choice)
        return;
    QString error;
    // The exporter puts its reason in error, which follows the file name in the message; a
    // cancelled file dialog has already returned without one.
    if (!exporter(data, QString::fromStdString(choice->fullPath), size, error))
        services.ShowMessage(choice->fullPath + " could not be saved.\n" + error.toStdString());
}

}  // namespace

PatternPanel::PatternPanel(PlatformServices& services, std::function<QPrinter&()> printer, QWidget* parent)
    : QWidget(parent), services_(services), printer_(std::move(printer)), plot_(new PatternPlot(this))
{
    exportPngButton = new QPushButton("Export PNG...", this);
    exportSvgButton = new QPushButton("Export SVG...", this);
    printButton = new QPushButton("Print...", this);
    logScaleBox = new QCheckBox("Logarithmic scale", this);
    plot_->setObjectName("patternPlot");

    connect(exportPngButton, &QPushButton::clicked, this, &PatternPanel::OnExportPng);
    connect(exportSvgButton, &QPushButton::clicked, this, &PatternPanel::OnExportSvg);
    connect(printButton, &QPushButton::clicked, this, &PatternPanel::OnPrint);
    // Only the flag changes: the plot's data is copied, switched and set back, so the shown
    // pattern redraws on the other scale.
    connect(logScaleBox, &QCheckBox::toggled, this, [this](bool on) {
        PatternPlotData data = plot_->Data();
        data.logScale = on;
        plot_->SetData(std::move(data));
    });

    // The switch and the buttons wrap, so that a narrow panel leaves the documents their room.
    auto* buttons = new FlowLayout;
    buttons->setSpacing(6);
    buttons->addWidget(logScaleBox);
    buttons->addWidget(exportPngButton);
    buttons->addWidget(exportSvgButton);
    buttons->addWidget(printButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(plot_, 1);
    layout->addLayout(buttons);

    // Starts with an empty pattern, which disables the three buttons until a titled one arrives.
    ShowPattern({});
}

void PatternPanel::ShowPattern(PatternPlotData data)
{
    // The switch overrides the incoming flag, so a new pattern keeps the scale the user chose.
    data.logScale = logScaleBox->isChecked();
    const bool shown = !data.title.isEmpty();
    plot_->SetData(std::move(data));
    for (QPushButton* button : {exportPngButton, exportSvgButton, printButton})
        button->setEnabled(shown);
}

const PatternPlotData& PatternPanel::Shown() const
{
    return plot_->Data();
}

void PatternPanel::OnExportPng()
{
    Export(services_, Shown(), ".png", "PNG image (*.png)|*.png|All files(*.*)|*.*||", kPngSize, &ExportPatternPng);
}

void PatternPanel::OnExportSvg()
{
    Export(services_, Shown(), ".svg", "SVG drawing (*.svg)|*.svg|All files(*.*)|*.*||", kSvgSize, &ExportPatternSvg);
}

void PatternPanel::OnPrint()
{
    const PatternPlotData& data = Shown();
    if (data.title.isEmpty())
        return;
    QPrinter& printer = printer_();
    printer.setDocName(data.title);
    if (!services_.RunPrintDialog(printer))
        return;
    QPainter painter;
    if (!BeginPrinting(painter, printer, services_))
        return;
    // The painter starts at the printable area's corner. The full width and
    // two thirds of it as tall: the proportions of the exported pictures.
    const QRect page = painter.viewport();
    // Height is two thirds of the width unless the page is shorter: a 4800 by 6600 viewport draws
    // 4800 by 3200, and a 6600 by 4800 viewport draws 6600 by 4400.
    const double height = std::min<double>(page.height(), page.width() * 2.0 / 3.0);
    DrawPatternPlot(painter, QRectF(0, 0, page.width(), height), data);
    painter.end();
}

}  // namespace molvane
