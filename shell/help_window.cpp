/*
 * Splits the built-in Markdown help into titled pages and shows them in a window of its own, the
 * titles listed on the left and the chosen page rendered on the right. Choosing a row in the list
 * puts that row's page into the browser, and ShowPage chooses a row by title.
 */
#include "shell/help_window.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QTextBrowser>

namespace molvane {

std::vector<HelpPage> SplitHelpPages(std::string_view text)
{
    std::vector<HelpPage> pages;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text, and the next start then
        // passes the size, which ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with("# ")) {
            pages.push_back({QString::fromUtf8(line.substr(2).data(), static_cast<qsizetype>(line.size() - 2)).trimmed(), {}});
        } else if (!pages.empty()) {
            // Lines before the first "# " heading belong to no page and are dropped.
            pages.back().markdown += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())) + "\n";
        }
        at = end + 1;
    }
    // The heading taken off during the split is put back on top: "intro\n# A\nx" gives one page
    // "A" holding "# A\nx\n".
    for (HelpPage& page : pages)
        page.markdown = "# " + page.title + "\n" + page.markdown;
    return pages;
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), pages_(SplitHelpPages(HelpText()))
{
    setWindowTitle("Molvane Help");
    contents_ = new QListWidget;
    for (const HelpPage& page : pages_)
        contents_->addItem(page.title);
    contents_->setMaximumWidth(contents_->sizeHintForColumn(0) + 40);
    page_ = new QTextBrowser;
    page_->setOpenExternalLinks(false);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(contents_);
    layout->addWidget(page_, 1);
    connect(contents_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Guards against row -1, which the list reports when it has no current row.
        if (row >= 0 && row < static_cast<int>(pages_.size()))
            page_->setMarkdown(pages_[static_cast<std::size_t>(row)].markdown);
    });
    resize(820, 560);
    // Set after the connect, so the first page shows at once.
    contents_->setCurrentRow(0);
}

void HelpWindow::ShowPage(const QString& title)
{
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].title == title) {
            contents_->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
    contents_->setCurrentRow(0);
}

}  // namespace molvane
