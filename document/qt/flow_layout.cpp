/*
 * Implements a QLayout that flows items left to right into rows, wrapping when the next item would
 * pass the right edge. The layout owns its items through unique_ptr: takeAt releases ownership to
 * the caller, and the destructor deletes whatever remains. Arrange does both jobs, measuring for
 * heightForWidth and placing for setGeometry, so the measured height and the placed height come
 * from the same steps.
 */
#include "document/qt/flow_layout.h"

#include <algorithm>

#include <QStyle>
#include <QWidget>

namespace molvane {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addItem(QLayoutItem* item)
{
    // Takes ownership: the item is deleted with the layout unless takeAt hands it out first.
    items_.emplace_back(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // The item is released before erase, so erasing the slot does not delete the item the caller
    // now owns.
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].release();
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // No expanding directions: items keep their size hints and are never stretched.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The zero height is harmless, since Arrange reads only the rect's position, width and
    // margins.
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item: then every item has a row of its own.
    QSize size;
    for (const auto& item : items_) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All in one row.
    int width = 0;
    int height = 0;
    for (const auto& item : items_) {
        if (item->isEmpty())
            continue;
        // Spacing is added only between items, never before the first.
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // A negative spacing counts as no gap.
    const int gap = std::max(0, spacing());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // Each row's items share its height, centred on it, as a box layout's row does.
    std::vector<std::pair<QLayoutItem*, QRect>> row;
    const auto finishRow = [&] {
        for (auto& [item, box] : row) {
            if (place)
                item->setGeometry(QRect(box.x(), box.y() + (rowHeight - box.height()) / 2, box.width(), box.height()));
        }
        row.clear();
    };
    for (const auto& item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to the area's width, and then fills a row alone.
        const int width = std::min(hint.width(), area.width());
        // Wraps only when the row already holds an item; area.right()+1 is the first column
        // outside. Example: area from 0, width 100, x at 70, width 40: 110 > 100, so a new row
        // starts.
        if (x > area.x() && x + width > area.right() + 1) {
            finishRow();
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        row.emplace_back(item.get(), QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width + gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    finishRow();
    const QMargins margins = contentsMargins();
    // From rect's top to the bottom of the last row, plus the bottom margin; the top margin is
    // already counted in y, because area starts below it.
    return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace molvane
