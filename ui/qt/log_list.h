#pragma once

#include <QListWidget>
#include <QString>

class QContextMenuEvent;
class QKeyEvent;

namespace kt17 {

// The log: one entry per line, exactly the text given, always added after
// the last one and never trimmed. Adding a line selects nothing and leaves
// the view where it is; the user may scroll and select, with no effect on
// the program. Ctrl+A selects every line, Ctrl+C copies the selected lines
// and the context menu's «Копировать всё» copies every line: in their
// order, exactly as shown, one per line of the copied text.
class LogList : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 14;

    explicit LogList(QWidget* parent = nullptr);

    void appendLine(const QString& line);

    // The lines, joined by "\n": all of them, or the selected ones.
    QString allText() const;
    QString selectedText() const;
    void copyAll() const;
    void copySelected() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace kt17
