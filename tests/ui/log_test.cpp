/*
 * Drives the log list inside a real, shown TMForm: lines go in through appendLog and are checked
 * as item texts, scroll position, selection and clipboard text. The fixture gives each test a
 * fresh form, but the clipboard belongs to the whole application, so the copying tests first put a
 * known text there. Keys and the menu request are sent straight to the widgets.
 */
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include "tests/support/qt_test_app.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"
#include "ui/qt/tmform.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        // Layout and the scroll bar's range need a window on screen; a failed assertion here keeps
        // the test body from running.
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    }

    QStringList lines() const {
        QStringList all;
        for (int row = 0; row < form.LB().count(); ++row) all << form.LB().item(row)->text();
        return all;
    }

    // sendEvent delivers at once, so the list has handled the key when this returns.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&form.LB(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(&form.LB(), &up);
    }

    // The log's context menu as the user opens it over the list; null when
    // none opened.
    QMenu* openContextMenu() {
        QWidget* area = form.LB().viewport();
        const QPoint at(20, 10);
        // The event wants the same point twice, relative to the viewport and on the screen.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, area->mapToGlobal(at));
        QApplication::sendEvent(area, &request);
        QMenu* menu = nullptr;
        // The condition stores the popup it finds, so the last poll decides the result: null if
        // two seconds pass without one.
        test::ProcessEventsUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                 2s);
        return menu;
    }

    static std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

    TMForm form;
};

// A few lines, odd ones among them, and the text they copy as.
const char* const kCopiedLines[] = {"Квирон КТ-17 подключен", "  Ошибка протокола 68 <b>x</b>\t", "",
                                    "Сбой записи 1 "};
// Lines are joined by single line breaks with none after the last; the empty third line shows as
// two breaks in a row.
const std::string kCopiedText = "Квирон КТ-17 подключен\n  Ошибка протокола 68 <b>x</b>\t\n\nСбой записи 1 ";

TEST_F(LogTest, KeepsEveryLineInOrderExactlyAsGiven) {
    // Outer spaces, a tab and markup would change if the log trimmed its lines or read them as
    // rich text.
    const std::string odd = "  Ошибка протокола 68 <b>x</b>\t";
    for (int i = 0; i < 1000; ++i) form.appendLog("команда " + std::to_string(i));
    form.appendLog(odd);
    form.appendLog("");
    const QStringList all = lines();
    // 1000 numbered lines, then the odd one at index 1000 and the empty one at 1001.
    ASSERT_EQ(all.size(), 1002);
    EXPECT_EQ(all.front(), QString::fromUtf8("команда 0"));
    EXPECT_EQ(all[999], QString::fromUtf8("команда 999"));
    EXPECT_EQ(all[1000], QString::fromStdString(odd));
    EXPECT_EQ(all[1001], QString());
    EXPECT_EQ(form.LB().sizeHintForRow(0), LogList::kItemHeight);
}

TEST_F(LogTest, AddingSelectsNothingAndDoesNotScroll) {
    QScrollBar* bar = form.LB().verticalScrollBar();
    for (int i = 0; i < 40; ++i) form.appendLog("Квирон КТ-17 подключен");
    // Lets pending layout run, so that the scroll bar's range covers the new lines before it is
    // read.
    test::ProcessEventsFor(20ms);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 0);  // longer than the box: a scroll bar
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());

    bar->setValue(5);  // the user looks at older lines
    for (int i = 0; i < 40; ++i) form.appendLog("Квирон КТ-17 отключен");
    // A scroll put off to the event loop would show only after this.
    test::ProcessEventsFor(20ms);
    EXPECT_EQ(bar->value(), 5);
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());

    form.LB().setFocus();  // focus alone must not pick a line either
    test::ProcessEventsFor(20ms);
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());
}

TEST_F(LogTest, ClearButtonEmptiesTheLogAndNothingElse) {
    // Known values in the other widgets, so that clearing too much would be noticed.
    form.setLabel1("Прошивка");
    form.setE1("0123456789AB");
    form.Button1().click();  // on an empty log: nothing changes
    EXPECT_EQ(form.LB().count(), 0);

    for (int i = 0; i < 30; ++i) form.appendLog("Сбой чтения");
    form.Button1().click();
    EXPECT_EQ(form.LB().count(), 0);
    EXPECT_EQ(form.Label1().text(), QString::fromUtf8("Прошивка"));
    EXPECT_EQ(form.E1().text(), QStringLiteral("0123456789AB"));

    form.appendLog("Очистка успешно");  // later lines go to the emptied list
    EXPECT_EQ(lines(), QStringList{QString::fromUtf8("Очистка успешно")});
    // One line fits the box, so nothing of the old scroll range may remain.
    EXPECT_EQ(form.LB().verticalScrollBar()->value(), 0);
}

TEST_F(LogTest, CtrlASelectsEveryLineAndCtrlCCopiesThemInTheirOrder) {
    for (const char* line : kCopiedLines) form.appendLog(line);
    form.LB().setFocus();
    // Selected in reverse, row 3 before row 1, while the text expected below has row 1 first: the
    // order of selecting must not matter. The list has to allow several selected rows for both to
    // stay.
    form.LB().item(3)->setSelected(true);
    form.LB().item(1)->setSelected(true);
    // Without this a copy that did nothing could pass on text left by an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(Qt::Key_C, Qt::ControlModifier);  // the selected lines, in the log's order
    EXPECT_EQ(clipboard(), "  Ошибка протокола 68 <b>x</b>\t\nСбой записи 1 ");

    press(Qt::Key_A, Qt::ControlModifier);
    // Counting against the list includes the empty line, which is selected like the others.
    EXPECT_EQ(form.LB().selectedItems().size(), form.LB().count());
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), kCopiedText);
    EXPECT_EQ(lines().size(), 4);  // copying leaves the log as it was
}

TEST_F(LogTest, ContextMenuCopiesEveryLineWhateverIsSelected) {
    for (const char* line : kCopiedLines) form.appendLog(line);
    // Only the empty line is selected, so copying the selection instead of the whole log would not
    // give the expected text.
    form.LB().item(2)->setSelected(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QMenu* menu = openContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* copyAll = menu->actions().front();
    EXPECT_EQ(copyAll->text(), QString::fromUtf8("Копировать всё"));
    EXPECT_TRUE(copyAll->isEnabled());
    // Runs the action directly, with no mouse click on the menu.
    copyAll->trigger();
    // Has to be gone before the next request, or openContextMenu could find this popup again.
    menu->close();
    EXPECT_EQ(clipboard(), kCopiedText);

    // Nothing to copy from an empty log.
    form.Button1().click();
    menu = openContextMenu();
    // The menu still opens over an empty log; only its action is disabled.
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->close();
}

}  // namespace
}  // namespace kt17
