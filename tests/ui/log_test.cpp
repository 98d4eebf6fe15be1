#include <string>

#include <gtest/gtest.h>
#include <QLineEdit>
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
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    }

    QStringList lines() const {
        QStringList all;
        for (int row = 0; row < form.LB().count(); ++row) all << form.LB().item(row)->text();
        return all;
    }

    TMForm form;
};

TEST_F(LogTest, KeepsEveryLineInOrderExactlyAsGiven) {
    const std::string odd = "  Ошибка протокола 68 <b>x</b>\t";
    for (int i = 0; i < 1000; ++i) form.appendLog("команда " + std::to_string(i));
    form.appendLog(odd);
    form.appendLog("");
    const QStringList all = lines();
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
    test::ProcessEventsFor(20ms);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 0);  // longer than the box: a scroll bar
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());

    bar->setValue(5);  // the user looks at older lines
    for (int i = 0; i < 40; ++i) form.appendLog("Квирон КТ-17 отключен");
    test::ProcessEventsFor(20ms);
    EXPECT_EQ(bar->value(), 5);
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());

    form.LB().setFocus();  // focus alone must not pick a line either
    test::ProcessEventsFor(20ms);
    EXPECT_TRUE(form.LB().selectedItems().isEmpty());
}

TEST_F(LogTest, ClearButtonEmptiesTheLogAndNothingElse) {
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
    EXPECT_EQ(form.LB().verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace kt17
