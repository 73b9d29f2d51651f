/*
 * Lays out and paints a document's report, either its element list or its solutions, through one
 * routine, OnDraw, that writes to a ReportPainter. OnDraw runs on four kinds of painter: a
 * measuring one in OnUpdate to size the scroll range, a Qt one in paintEvent and OnPrint, and
 * ColumnRecorder in WholeColumnsWidth to find where columns can be cut. Because one routine does
 * the layout, the sizes it measures match what it paints. Positions are logical units of a
 * hundredth of an inch, turned into pixels with the viewport's logical DPI. The selection is kept
 * as a result row together with the document's resultsVersion, so a new set of results drops it.
 */
#include "document/qt/molvane_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/qt/molvane_doc.h"
#include "document/qt/platform_services.h"
#include "document/shown_rows.h"
#include "document/text_report.h"

namespace molvane {

// Plain RGB colours for the report; kHighlight fills the band behind the selected result's two
// rows.
const QColor CMolvaneView::kBlue{0, 0, 255};
const QColor CMolvaneView::kRed{255, 0, 0};
const QColor CMolvaneView::kGrey{128, 128, 128};
const QColor CMolvaneView::kLightGrey{200, 200, 200};
const QColor CMolvaneView::kBlack{0, 0, 0};
const QColor CMolvaneView::kGreen{0, 128, 0};
const QColor CMolvaneView::kHighlight{220, 230, 255};

namespace {

// The value a number text shows, as the sums add it up: what the reader
// sees, rounded, not the value before rounding. The overflow text counts as
// 0. from_chars, because a Qt program runs in the user's locale, where
// strtod may want a decimal comma.
double ShownValue(std::string_view text)
{
    // from_chars does not skip leading blanks, so the padding of a right-aligned number is stepped
    // over first; a text that is all blanks stays 0.
    const std::size_t first = text.find_first_not_of(' ');
    double value = 0.0;
    if (first != std::string_view::npos)
        std::from_chars(text.data() + first, text.data() + text.size(), value);
    return value;
}

// One entry of a row: a mass in red, then its share in grey, ending
// (a + 7) characters further on; returns the share as drawn, for the sum.
double DrawShare(ReportPainter& dc, int x, int y, const std::string& mass, const std::string& share, int a, int cw)
{
    // The mass ends at x and the share ends (a + 7) character widths later; with a = 2 and cw = 8,
    // that is 72 units to the right.
    dc.SetTextColor(CMolvaneView::kRed);
    dc.DrawText(x, y, mass, TextAlign::Right);
    dc.SetTextColor(CMolvaneView::kGrey);
    dc.DrawText(x + (a + 7) * cw, y, share + "%", TextAlign::Right);
    // The column's left edge is estimated as the mass's length in character widths. The column
    // lets WholeColumnsWidth cut between entries but never inside one.
    dc.MarkColumn(x - static_cast<int>(mass.size()) * cw, x + (a + 7) * cw);
    return ShownValue(share);
}

// Records where each piece of text lies across the report, measuring as
// the screen does, to find the gaps between the columns.
class ColumnRecorder final : public ReportPainter {
public:
    explicit ColumnRecorder(const QPaintDevice& device) : measure_(device) {}

    // The font goes to the measuring painter so that extents match what the screen draws.
    void SelectViewFont(int height) override { measure_.SelectViewFont(height); }
    LogicalSize TextExtent(std::string_view text) override { return measure_.TextExtent(text); }
    // Colour does not change where text lies.
    void SetTextColor(const QColor&) override {}
    void DrawText(int x, int, std::string_view text, TextAlign align) override
    {
        const int width = measure_.TextExtent(text).width;
        // Right-aligned text ends at x, so it starts one width to the left.
        const int left = align == TextAlign::Left ? x : x - width;
        // Blanks at either end of a text are no ink.
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return;
        const std::size_t last = text.find_last_not_of(' ');
        // The widths of the leading blanks and of the text up to its last non-blank give the ink's
        // edges. For example, "  12.5 " right-aligned at 100 with 8 units per character starts at
        // 44, and its ink runs from 60 to 92.
        const int inkLeft = left + measure_.TextExtent(text.substr(0, first)).width;
        const int inkRight = left + measure_.TextExtent(text.substr(0, last + 1)).width;
        spans.emplace_back(inkLeft, inkRight);
    }
    void MarkColumn(int left, int right) override { columns.emplace_back(left, right); }

    std::vector<std::pair<int, int>> spans;    // logical left and right of each text
    std::vector<std::pair<int, int>> columns;  // and of each column

private:
    MeasuringReportPainter measure_;
};

}  // namespace

const QString CMolvaneView::kStartHint =
    "To begin: Options, Set Center of RGA Fragment (Space) lists the compositions at a mass; "
    "File, Open Scan... explains a whole scan.";

CMolvaneView::CMolvaneView(std::shared_ptr<CMolvaneDoc> document, QWidget* parent)
    : QAbstractScrollArea(parent), document_(std::move(document))
{
    // Strong focus lets the view receive the keys that scroll and select.
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    connect(document_.get(), &CMolvaneDoc::changed, this, &CMolvaneView::OnUpdate);
    // Work that starts or ends changes what the solutions say, also when it leaves the results as they were.
    connect(document_.get(), &CMolvaneDoc::workChanged, this, [this] {
        // The view lays out again only when the running text differs from what it last laid out.
        if (GetDocument().RunningText() != runningText_)
            OnUpdate();
    });
    connect(document_.get(), &CMolvaneDoc::titleChanged, this,
            [this] { setWindowTitle(GetDocument().ViewTitle(this)); });
    // The document counts its views; the destructor removes this one.
    document_->AddView(this);
    // Below the report, not in it: the hint is neither printed nor saved.
    startHint_ = new QLabel(kStartHint, this);
    startHint_->setObjectName("startHint");
    startHint_->setWordWrap(true);
    startHint_->setTextFormat(Qt::PlainText);
    startHint_->setContentsMargins(6, 3, 6, 3);
    startHint_->setAutoFillBackground(true);
    startHint_->hide();
    // Lays out once before the first paint, now that the hint label exists.
    OnUpdate();
}

bool CMolvaneView::StartHintShown() const
{
    // Until a first mass is asked about.
    const CMolvaneDoc& doc = GetDocument();
    // A resultsVersion of 0 together with no analysis running and no requested spectrum means
    // nothing has been asked yet.
    return doc.resultsVersion == 0 && !doc.Busy() && !doc.RequestedSpectrum();
}

void CMolvaneView::PlaceStartHint()
{
    const bool shown = StartHintShown();
    // The word-wrapped hint needs a height for the viewport's width; that width is taken as at
    // least 1.
    const int height = shown ? startHint_->heightForWidth(std::max(1, viewport()->width())) : 0;
    // Setting the margins resizes the viewport, so they are set only when they change.
    if (viewportMargins().bottom() != height)
        setViewportMargins(0, 0, 0, height);
    startHint_->setVisible(shown);
    if (shown) {
        const QRect area = viewport()->geometry();
        // The label fills the bottom margin just below the viewport.
        startHint_->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
    }
}

// Returns a width in device pixels that shows the report up to a column boundary and fits in room.
int CMolvaneView::WholeColumnsWidth(int room) const
{
    ColumnRecorder recorder(*viewport());
    // OnDraw selects the font on the recorder itself.
    OnDraw(recorder);
    // Half a character of white keeps the last letter clear of the window's edge.
    const int margin = ToDeviceX(GetDocument().fontHeight / 4) + 1;
    int inkRight = 0;
    for (const auto& [left, right] : recorder.spans)
        inkRight = std::max(inkRight, right);
    // The whole report fits, so the width is its rightmost ink plus the margin.
    if (ToDeviceX(inkRight) + margin <= room)
        return ToDeviceX(inkRight) + margin;
    // The furthest column end that fits and that no text or column of another row runs across.
    std::vector<std::pair<int, int>> solid = recorder.spans;
    solid.insert(solid.end(), recorder.columns.begin(), recorder.columns.end());
    std::vector<int> ends;
    for (const auto& [left, right] : recorder.columns)
        ends.push_back(right);
    // Ends are tried from the furthest, so the widest clean cut wins.
    std::sort(ends.begin(), ends.end(), std::greater<>());
    for (const int end : ends) {
        if (ToDeviceX(end) + margin > room)
            continue;
        const bool crossed = std::any_of(solid.begin(), solid.end(), [end](const auto& span) {
            // The test is strict, so a cut exactly at an edge counts as clear.
            return span.first < end && end < span.second;
        });
        if (!crossed)
            return ToDeviceX(end) + margin;
    }
    // When no column end fits, the whole room is used, never less than 0.
    return std::max(0, room);
}

CMolvaneView::~CMolvaneView()
{
    document_->RemoveView(this);
}

int CMolvaneView::ToDeviceX(int logical) const
{
    // At 96 DPI, 100 logical units become 96 pixels and 37 units become round(35.52) = 36.
    return static_cast<int>(std::lround(logical * viewport()->logicalDpiX() / 100.0));
}

int CMolvaneView::ToDeviceY(int logical) const
{
    return static_cast<int>(std::lround(logical * viewport()->logicalDpiY() / 100.0));
}

void CMolvaneView::OnUpdate()
{
    // Kept so that workChanged can tell whether the body's text changed.
    runningText_ = GetDocument().RunningText();
    MeasuringReportPainter layout(*viewport());
    layout.SelectViewFont(GetDocument().fontHeight);
    // The row height is kept for hit testing and for scrolling to a result.
    rowHeight_ = layout.TextExtent("A").height;
    // totalSize_ is the report's extent in logical units.
    totalSize_ = OnDraw(layout);
    // The label is made after the signals are connected, so it may not exist yet.
    if (startHint_ != nullptr)
        PlaceStartHint();
    UpdateScrollBars();
    viewport()->update();
}

void CMolvaneView::UpdateScrollBars()
{
    const int width = ToDeviceX(totalSize_.width);
    const int height = ToDeviceY(totalSize_.height);
    const QSize client = viewport()->size();
    // A page is a tenth of the whole and a line a tenth of a page.
    horizontalScrollBar()->setPageStep(std::max(1, width / 10));
    horizontalScrollBar()->setSingleStep(std::max(1, width / 100));
    // The range is the overflow beyond the viewport, or 0 when everything fits. A height of 2000
    // px in 500 px gives a range of 0 to 1500, a page of 200 and a line of 20.
    horizontalScrollBar()->setRange(0, std::max(0, width - client.width()));
    verticalScrollBar()->setPageStep(std::max(1, height / 10));
    verticalScrollBar()->setSingleStep(std::max(1, height / 100));
    verticalScrollBar()->setRange(0, std::max(0, height - client.height()));
}

QPoint CMolvaneView::ScrollPosition() const
{
    // The inverse of ToDeviceX and ToDeviceY: pixel offsets back to logical units.
    return {static_cast<int>(std::lround(horizontalScrollBar()->value() * 100.0 / viewport()->logicalDpiX())),
            static_cast<int>(std::lround(verticalScrollBar()->value() * 100.0 / viewport()->logicalDpiY()))};
}

void CMolvaneView::ScrollToPosition(QPoint position)
{
    // The scroll bars keep the position within the scrollable range.
    horizontalScrollBar()->setValue(ToDeviceX(position.x()));
    verticalScrollBar()->setValue(ToDeviceY(position.y()));
}

void CMolvaneView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The hint's height depends on the new width.
    PlaceStartHint();
    UpdateScrollBars();
}

void CMolvaneView::scrollContentsBy(int, int)
{
    // Every drawing lays out the whole report again.
    viewport()->update();
}

void CMolvaneView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    // Offsetting by the scroll values moves the whole report, and the event's rectangle limits the
    // drawing.
    QtReportPainter dc(painter, QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), event->rect());
    OnDraw(dc);
}

LogicalSize CMolvaneView::OnDraw(ReportPainter& dc) const
{
    const CMolvaneDoc& doc = GetDocument();
    // The font comes first, so "A" measures the character cell that every column below uses.
    dc.SelectViewFont(doc.fontHeight);
    const LogicalSize a = dc.TextExtent("A");
    const int cw = a.width;
    const int ch = a.height;

    LogicalSize size;
    // Any other display mode draws nothing and has an empty size.
    if (doc.displayMode == kElementList)
        size = DrawElementList(dc, cw, ch);
    else if (doc.displayMode == kSolutions)
        size = DrawSolutions(dc, cw, ch);
    // Leaves the painter's colour at black.
    dc.SetTextColor(kBlack);
    return size;
}

LogicalSize CMolvaneView::DrawElementList(ReportPainter& dc, int cw, int ch) const
{
    const CMolvaneDoc& doc = GetDocument();
    const ElementTable& table = doc.table;
    const int a = doc.accuracy;

    const std::vector<int> listed = ShownElementSlots(doc);
    int y = 0;
    for (const int slot : listed) {
        const ElementRecord& element = table.Slot(slot);
        dc.SetTextColor(kBlue);
        // The atomic number ends at column 4, the symbol starts at 6 and the name at 13; together
        // they form one column from 0 to 26.
        dc.DrawText(4 * cw, y, FormatInteger(element.atomicNumber, 3), TextAlign::Right);
        dc.DrawText(6 * cw, y, element.SymbolText(), TextAlign::Left);
        const std::string_view name = ElementName(element.atomicNumber);
        if (!name.empty())
            dc.DrawText(13 * cw, y, std::string(name), TextAlign::Left);
        dc.MarkColumn(0, 26 * cw);

        int x = 29 * cw;
        double sum = 0.0;
        // Isotopes start at column 29, each a + 13 characters apart; with a = 3 that is 16.
        for (const IsotopeEntry& isotope : ShownIsotopes(element, a)) {
            sum += DrawShare(dc, x, y, FormatInteger(isotope.massNumber, 3), FormatFixed(isotope.abundance, 5, a), a, cw);
            x += (a + 13) * cw;
        }
        dc.SetTextColor(kLightGrey);
        // The total adds the shares as shown, so it reflects their rounding.
        const std::string total = FormatFixed(sum, 4, a) + "%";
        dc.DrawText(x, y, total, TextAlign::Left);
        dc.MarkColumn(x, x + dc.TextExtent(total).width);
        y += ch;
    }
    // The width is estimated from the table's largest isotope count, not measured; the height is
    // one row per listed element.
    return {cw * (table.maxIsotopeCount * 20 + 6), static_cast<int>(listed.size()) * ch};
}

LogicalSize CMolvaneView::DrawSolutions(ReportPainter& dc, int cw, int ch) const
{
    const CMolvaneDoc& doc = GetDocument();
    const ElementTable& table = doc.table;
    const ResultStore& results = doc.results;
    const int a = doc.accuracy;

    int width = 10;
    int y = 0;
    // While new results are worked out, the body says so in place of the old ones.
    if (const std::string running = doc.RunningText(); !running.empty()) {
        dc.SetTextColor(kBlack);
        dc.DrawText(cw, y, running, TextAlign::Left);
        return {std::max(width, cw + dc.TextExtent(running).width), ch};
    }
    // The settings line is the one header row that HeaderRows and PlaceAt count.
    if (doc.settingsLine) {
        dc.SetTextColor(kBlack);
        const std::string line = SettingsLine(doc);
        dc.DrawText(cw, y, line, TextAlign::Left);
        width = std::max(width, cw + dc.TextExtent(line).width);
        y += ch;
    }
    if (results.resultCount == 0) {
        const std::string text = "   No results yet ";
        dc.SetTextColor(kBlack);
        // Right-aligned at its own length, so the text starts at the left edge.
        dc.DrawText(static_cast<int>(text.size()) * cw, y, text, TextAlign::Right);
        // A ranking's note goes below it, not over it.
        if (doc.Ranked())
            y += ch;
    }
    const bool ranked = doc.Ranked();
    // Printouts show no selection.
    const int selected = printing_ ? -1 : SelectedRow();
    // Each result takes two rows: the composition, then its pattern.
    for (int place = 0; place < results.resultCount; ++place) {
        // ShownRow maps the place on screen to the row in the results, which follows the current
        // sort order.
        const int i = doc.ShownRow(place);
        const std::string number = FormatInteger(place + 1, 3);
        const Composition& composition = results.CompositionAt(i);
        if (i == selected)
            dc.FillBand(0, y, std::max(totalSize_.width, width), 2 * ch, kHighlight);
        dc.SetTextColor(kBlack);
        dc.DrawText(6 * cw, y, number, TextAlign::Right);
        int p = 8 * cw;
        for (int slot = 0; slot < kCompositionSlots; ++slot) {
            const int count = composition[static_cast<std::size_t>(slot)];
            if (count == 0)
                continue;
            dc.SetTextColor(kBlue);
            // Slots past kSlotCount have no element, so their symbol is blank.
            dc.DrawText(p, y, slot < kSlotCount ? table.Slot(slot).SymbolText() : std::string("  "), TextAlign::Left);
            dc.SetTextColor(kRed);
            dc.DrawText(p + 6 * cw, y, FormatInteger(count, 3), TextAlign::Right);
            dc.MarkColumn(p, p + 6 * cw);
            p += 8 * cw;
        }
        if (ranked) {
            dc.SetTextColor(kGreen);
            const std::string score = MatchScoreText(doc, i);
            dc.DrawText(p + 2 * cw, y, score, TextAlign::Left);
            width = std::max(width, p + 2 * cw + dc.TextExtent(score).width);
            dc.MarkColumn(p + 2 * cw, p + 2 * cw + dc.TextExtent(score).width);
            // p moves past the score so that the gases follow it.
            p += 2 * cw + dc.TextExtent(score).width;
        }
        if (const std::string gases = IonGasesText(doc, i); !gases.empty()) {
            dc.SetTextColor(kBlue);
            dc.DrawText(p + 2 * cw, y, gases, TextAlign::Left);
            width = std::max(width, p + 2 * cw + dc.TextExtent(gases).width);
            dc.MarkColumn(p + 2 * cw, p + 2 * cw + dc.TextExtent(gases).width);
        }
        y += ch;

        const ShownPatternRow shown = ShownPatternOf(doc, i);
        dc.SetTextColor(kBlack);
        // The pattern row repeats the result's number.
        dc.DrawText(6 * cw, y, number, TextAlign::Right);
        int q = 10 * cw;
        double sum = 0.0;
        for (const ShownBin& bin : shown.bins) {
            sum += DrawShare(dc, q, y, FormatInteger(bin.mass, 3), FormatFixed(bin.fraction * 100.0, 3, a), a, cw);
            // Pattern entries start at column 10 and are a + 15 characters apart.
            q += (a + 15) * cw;
        }
        // Molecules heavier than the last bin get an entry of their own, so a cut pattern never passes for whole.
        if (shown.beyond > 0.0) {
            sum += DrawShare(dc, q, y, kBeyondLabel, FormatFixed(shown.beyond * 100.0, 3, a), a, cw);
            q += (a + 15) * cw;
        }
        dc.SetTextColor(kLightGrey);
        const std::string total = FormatFixed(sum, 4, a) + "%";
        dc.DrawText(q, y, total, TextAlign::Left);
        dc.MarkColumn(q, q + dc.TextExtent(total).width);
        // Leaves room for a share after the last entry, whatever the total's measured width.
        width = std::max(width, q + (a + 7) * cw);
        y += ch;
    }
    // A cut list must not pass for the whole answer; a ranked one says how it was ranked.
    if (ranked) {
        dc.SetTextColor(kBlack);
        const std::string note = RankingNote(doc);
        dc.DrawText(cw, y, note, TextAlign::Left);
        width = std::max(width, cw + dc.TextExtent(note).width);
        y += ch;
    } else if (results.resultsCut) {
        dc.SetTextColor(kBlack);
        const std::string note = ResultsCutText();
        dc.DrawText(cw, y, note, TextAlign::Left);
        width = std::max(width, cw + dc.TextExtent(note).width);
        y += ch;
    }
    return {width, y};
}

std::string CMolvaneView::ResultsCutText()
{
    // Names the limit kMaxResults that the search stopped at.
    return "More compositions exist: only the first " + std::to_string(kMaxResults) + " are listed.";
}

bool CMolvaneView::OnKeyDown(int key)
{
    const int h = GetDocument().fontHeight;
    const QPoint before = ScrollPosition();
    // A page is the client height in pixels, taken as that many logical units.
    const int page = viewport()->height();
    QPoint position = before;
    switch (key) {
    case Qt::Key_PageUp: position.ry() -= page; break;
    case Qt::Key_PageDown: position.ry() += page; break;
    // Going one report height down is more than enough; the scroll bar stops at the end.
    case Qt::Key_End: position.ry() += totalSize_.height; break;
    case Qt::Key_Home: position = QPoint(0, 0); break;
    case Qt::Key_Left: position.rx() -= h; break;
    case Qt::Key_Up: position.ry() -= h; break;
    case Qt::Key_Right: position.rx() += h; break;
    case Qt::Key_Down: position.ry() += h; break;
    default: return false;
    }
    // Repaints only when the position moved. Keys the view handles return true even at an end.
    const int oldX = horizontalScrollBar()->value();
    const int oldY = verticalScrollBar()->value();
    ScrollToPosition(position);
    if (horizontalScrollBar()->value() != oldX || verticalScrollBar()->value() != oldY)
        viewport()->update();
    return true;
}

void CMolvaneView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl with Up or Down picks the result before or after; the plain keys scroll.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const CMolvaneDoc& doc = GetDocument();
        if (doc.displayMode == kSolutions && doc.results.resultCount > 0) {
            const int current = SelectedPlace();
            int place = 0;
            if (current >= 0)
                place = std::clamp(current + (event->key() == Qt::Key_Down ? 1 : -1), 0, doc.results.resultCount - 1);
            SelectPlace(place);
            // Brings the chosen result into view.
            ScrollToPlace(place);
        }
        event->accept();
        return;
    }
    // The scroll area's own key handling would scroll a second time; keys
    // the view does not use go on to the window around it.
    if (OnKeyDown(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void CMolvaneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int place = PlaceAt(event->position().toPoint());
        if (place >= 0)
            SelectPlace(place);
    }
    // The scroll area still gets the click after the selection.
    QAbstractScrollArea::mousePressEvent(event);
}

int CMolvaneView::PlaceAt(QPoint viewportPoint) const
{
    const CMolvaneDoc& doc = GetDocument();
    if (doc.displayMode != kSolutions || rowHeight_ <= 0)
        return -1;
    // While the running text stands in for the results, no row is there to hit.
    if (!doc.RunningText().empty())
        return -1;
    // Viewport y plus the scroll offset, in logical units, less the header rows.
    const double logicalY = (viewportPoint.y() + verticalScrollBar()->value()) * 100.0 / viewport()->logicalDpiY() -
                            HeaderRows() * rowHeight_;
    if (logicalY < 0)
        return -1;
    // Each result is two rows high. With a row height of 20 and a settings line, y = 95 gives (95
    // − 20) / 40 = place 1.
    const int place = static_cast<int>(logicalY / (2.0 * rowHeight_));
    return place < doc.results.resultCount ? place : -1;
}

int CMolvaneView::HeaderRows() const
{
    return GetDocument().settingsLine ? 1 : 0;
}

int CMolvaneView::SelectedRow() const
{
    const CMolvaneDoc& doc = GetDocument();
    // The selection is stale once the results change version or shrink below it.
    if (selectedRow_ < 0 || selectedVersion_ != doc.resultsVersion || selectedRow_ >= doc.results.resultCount)
        return -1;
    return selectedRow_;
}

int CMolvaneView::SelectedPlace() const
{
    const int row = SelectedRow();
    if (row < 0)
        return -1;
    const CMolvaneDoc& doc = GetDocument();
    // A linear search that inverts ShownRow.
    for (int place = 0; place < doc.results.resultCount; ++place) {
        if (doc.ShownRow(place) == row)
            return place;
    }
    return -1;
}

void CMolvaneView::SelectPlace(int place)
{
    const CMolvaneDoc& doc = GetDocument();
    // A place out of range clears the selection.
    const int row = place >= 0 && place < doc.results.resultCount ? doc.ShownRow(place) : -1;
    // No repaint or signal when the selection stays the same.
    if (row == SelectedRow())
        return;
    selectedRow_ = row;
    selectedVersion_ = doc.resultsVersion;
    viewport()->update();
    Q_EMIT selectionChanged();
}

int CMolvaneView::PatternRow() const
{
    const int selected = SelectedRow();
    if (selected >= 0)
        return selected;
    const CMolvaneDoc& doc = GetDocument();
    // With nothing selected, the first shown result is used.
    return doc.results.resultCount > 0 ? doc.ShownRow(0) : -1;
}

void CMolvaneView::ScrollToPlace(int place)
{
    // Before the first layout, the font height stands in for the row height.
    const int h = rowHeight_ > 0 ? rowHeight_ : GetDocument().fontHeight;
    const int top = (HeaderRows() + place * 2) * h;
    const QPoint position = ScrollPosition();
    // The viewport's height, in logical units.
    const int pageHeight = static_cast<int>(std::lround(viewport()->height() * 100.0 / viewport()->logicalDpiY()));
    // Scrolls the least distance. With h = 20, one header row, place 10 (top 420) and a page of
    // 300 at 0, the view scrolls to 420 + 40 − 300 = 160.
    if (top < position.y())
        ScrollToPosition({position.x(), top});
    else if (top + 2 * h > position.y() + pageHeight)
        ScrollToPosition({position.x(), top + 2 * h - pageHeight});
}

void CMolvaneView::OnFilePrint(QPrinter& printer)
{
    // Printing calls OnPrint back for each target printer.
    PrintDocument(GetDocument().services, printer, GetDocument().GetTitle(), [this](QPrinter& target) { OnPrint(target); });
}

void CMolvaneView::OnFilePrintPreview(QPrinter& printer)
{
    PreviewDocument(GetDocument().services, printer, GetDocument().GetTitle(), [this](QPrinter& target) { OnPrint(target); });
}

bool CMolvaneView::OnPrint(QPrinter& printer)
{
    QPainter painter;
    if (!BeginPrinting(painter, printer, GetDocument().services))
        return false;
    // The painter starts at the top-left corner of the printable area; rows
    // below the page are left out.
    QtReportPainter dc(painter, QPoint(0, 0), painter.viewport());
    // printing_ is raised only around this OnDraw, so that SelectedRow's band is left out of the
    // printout.
    printing_ = true;
    OnDraw(dc);
    printing_ = false;
    painter.end();
    return true;
}

bool CMolvaneView::OnUpdateShowElements() const
{
    // Whether the Show Elements command shows as checked.
    return GetDocument().displayMode == kElementList;
}

bool CMolvaneView::OnUpdateShowCompositions() const
{
    return GetDocument().displayMode == kSolutions;
}

}  // namespace molvane
