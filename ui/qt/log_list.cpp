#include "ui/qt/log_list.h"

#include <QScrollBar>
#include <QStyledItemDelegate>

namespace kt17 {
namespace {

// Every line is one fixed-height row, whatever the font's own line height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(LogList::kItemHeight);
        return size;
    }
};

}  // namespace

LogList::LogList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setAutoScroll(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
}

void LogList::appendLine(const QString& line) {
    // A line that arrives while the user reads older ones must not move the
    // view, whatever the style does on an insert.
    const int scrolledTo = verticalScrollBar()->value();
    auto* item = new QListWidgetItem(line);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    addItem(item);
    verticalScrollBar()->setValue(scrolledTo);
}

}  // namespace kt17
