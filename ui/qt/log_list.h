#pragma once

#include <QListWidget>
#include <QString>

namespace kt17 {

// The log: one entry per line, exactly the text given, always added after
// the last one and never trimmed. Adding a line selects nothing and leaves
// the view where it is; the user may scroll and select, with no effect.
class LogList : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 14;

    explicit LogList(QWidget* parent = nullptr);

    void appendLine(const QString& line);
};

}  // namespace kt17
