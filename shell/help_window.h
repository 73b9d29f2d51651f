#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>

class QListWidget;
class QTextBrowser;

namespace molvane {

// The program's own help pages, in Markdown, built into the program.
std::string_view HelpText();

struct HelpPage {
    QString title;
    QString markdown;
};

// The pages of text, one for each line starting "# " (its title), with
// what follows up to the next such line; text before the first is left out.
std::vector<HelpPage> SplitHelpPages(std::string_view text);

// Help, Molvane Help: a window of its own beside the main window, the pages
// listed on the left and the chosen one shown on the right.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page with this title, or the first when there is none such.
    void ShowPage(const QString& title);
    const std::vector<HelpPage>& Pages() const { return pages_; }
    QListWidget& Contents() const { return *contents_; }
    QTextBrowser& Page() const { return *page_; }

private:
    std::vector<HelpPage> pages_;
    QListWidget* contents_ = nullptr;
    QTextBrowser* page_ = nullptr;
};

}  // namespace molvane
