#include "ui/qt/log_list.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStringList>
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

void PutOnClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace

LogList::LogList(QWidget* parent) : QListWidget(parent) {
    // Extended: a click selects one line, Shift and Ctrl more, Ctrl+A all.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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

QString LogList::allText() const {
    QStringList lines;
    for (int row = 0; row < count(); ++row) lines << item(row)->text();
    return lines.join(QLatin1Char('\n'));
}

QString LogList::selectedText() const {
    QStringList lines;
    // In the log's order, whatever order they were selected in.
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected()) lines << item(row)->text();
    }
    return lines.join(QLatin1Char('\n'));
}

void LogList::copyAll() const {
    PutOnClipboard(allText());
}

void LogList::copySelected() const {
    if (!selectedItems().isEmpty()) PutOnClipboard(selectedText());
}

void LogList::keyPressEvent(QKeyEvent* event) {
    // The view's own copy takes the current line only.
    if (event->matches(QKeySequence::Copy)) {
        copySelected();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void LogList::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without a loop of its own: the window's timers and devices go
    // on being served while it is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("LogMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Копировать всё"));
    copy->setEnabled(count() > 0);
    connect(copy, &QAction::triggered, this, &LogList::copyAll);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace kt17
