// Bold text as the window draws it (the widgets themselves, grabbed) must
// leave clearly more ink than the same words in the same place drawn
// regular, in whatever face the system gives the bold font.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <QImage>
#include <QPushButton>

#include "tests/support/qt_test_app.h"
#include "ui/qt/plain_label.h"
#include "ui/qt/tmform.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

// Bold leaves at least this much more ink than regular.
constexpr double kBoldInkRatio = 1.25;

struct BoldText {
    const char* name;
    const char* text;
    std::function<QWidget&(TMForm&)> widget;
    std::function<void(TMForm&, const QString&)> show;
};

void PrintTo(const BoldText& row, std::ostream* out) { *out << row.name; }

// How much the window's pixels in area differ between two looks: the ink
// the text left, whatever the background under it.
qint64 InkBetween(const QImage& with, const QImage& without) {
    qint64 ink = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) ink += std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y)));
    }
    return ink;
}

class BoldTextLook : public ::testing::TestWithParam<BoldText> {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return form.isVisible(); }, 2s));
    }

    // The ink of the row's text drawn by its widget in the window, with the
    // widget's font bold or not.
    qint64 inkWhenDrawn(bool bold) {
        const BoldText& row = GetParam();
        QWidget& widget = row.widget(form);
        QFont font = widget.font();
        font.setBold(bold);
        widget.setFont(font);
        row.show(form, QString::fromUtf8(row.text));
        const QRect area = widget.geometry();
        const QImage with = form.grab(area).toImage();
        row.show(form, QString());
        const QImage without = form.grab(area).toImage();
        row.show(form, QString::fromUtf8(row.text));
        return InkBetween(with, without);
    }

    TMForm form;
};

TEST_P(BoldTextLook, LeavesClearlyMoreInkThanRegular) {
    const BoldText& row = GetParam();
    ASSERT_TRUE(row.widget(form).font().bold()) << "the window's font is not bold";
    const qint64 bold = inkWhenDrawn(true);
    const qint64 regular = inkWhenDrawn(false);
    ASSERT_GT(regular, 0);
    const double ratio = static_cast<double>(bold) / static_cast<double>(regular);
    std::cout << row.name << ": ink bold " << bold << ", regular " << regular << ", ratio " << ratio << "\n";
    EXPECT_GE(ratio, kBoldInkRatio) << "bold " << bold << " against regular " << regular;
}

void ShowOnB1(TMForm& form, const QString& text) {
    form.B1().setText(text);
}

INSTANTIATE_TEST_SUITE_P(
    Window, BoldTextLook,
    ::testing::Values(
        BoldText{"Label1", "Подключите устройство", [](TMForm& form) -> QWidget& { return form.Label1(); },
                 [](TMForm& form, const QString& text) { form.setLabel1(text.toStdString()); }},
        BoldText{"B1Enabled", "Обновить прошивку",
                 [](TMForm& form) -> QWidget& {
                     form.setB1Enabled(true);
                     return form.B1();
                 },
                 &ShowOnB1},
        BoldText{"B1Disabled", "Обновить прошивку",
                 [](TMForm& form) -> QWidget& {
                     form.setB1Enabled(false);
                     return form.B1();
                 },
                 &ShowOnB1}),
    [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace kt17
