#pragma once

// The one window read back, as each platform's window system shows it: its
// components at their places with their texts, their first state, and the
// view's setters reaching them. One suite run on each platform's window
// through a small reader; what only one platform has (class names, fonts as
// its system measures them, styles) stays in that platform's own tests. The
// numbers are the layout's own, written out: they are checked, not read back
// from the window's table.
//   INSTANTIATE_TEST_SUITE_P(Shared, WindowTableTest, ::testing::Values(row), WindowPlatformName);

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "ui/form_window.h"

namespace kt17::test::contract {

struct Place {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Place&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "{" << p.left << ", " << p.top << ", " << p.width << ", " << p.height << "}";
}

// A platform's window, read through its window system by the component's name.
class WindowReader {
public:
    virtual ~WindowReader() = default;
    virtual FormWindow& form() = 0;
    virtual bool has(const std::string& name) = 0;
    // In the parent's client area; a label's size is the one its text gives it.
    virtual Place placeOf(const std::string& name) = 0;
    virtual std::string textOf(const std::string& name) = 0;  // UTF-8
    virtual std::string parentOf(const std::string& name) = 0;  // empty: the window
    virtual bool shown(const std::string& name) = 0;  // its own visibility, the window's aside
    virtual bool enabled(const std::string& name) = 0;
    virtual bool checked(const std::string& name) = 0;
    virtual std::string caption() = 0;
    virtual int pr1Minimum() = 0;
    virtual int pr1Maximum() = 0;
    virtual int pr1Position() = 0;
    virtual int logLines() = 0;
    virtual bool e1ReadOnly() = 0;
    virtual long long e1MaxLength() = 0;
    virtual int timerInterval(int which) = 0;  // Timer1, Timer2, Timer3
};

struct WindowPlatform {
    const char* name;
    std::function<std::unique_ptr<WindowReader>()> open;
};

inline std::string WindowPlatformName(const ::testing::TestParamInfo<WindowPlatform>& row) {
    return row.param.name;
}

class WindowTableTest : public ::testing::TestWithParam<WindowPlatform> {
protected:
    std::unique_ptr<WindowReader> window = GetParam().open();
};

struct ComponentRow {
    const char* name;
    Place place;
    const char* text;
    const char* parent;
    bool label;
};

inline constexpr ComponentRow kComponentRows[] = {
    {"Label1", {11, 70, 94, 20}, "Квирон КТ", "", true},
    {"Label2", {8, 155, 99, 16}, "Серийный номер", "", true},
    {"L3", {280, 177, 5, 20}, "", "", true},
    {"Батарейка", {280, 155, 62, 16}, "Батарейка", "", true},
    {"L4", {10, 274, 5, 19}, "", "", true},
    {"B1", {5, 5, 371, 42}, "Обновить прошивку", "", false},
    {"Pr1", {5, 53, 370, 16}, "", "", false},
    {"LB", {382, 6, 202, 259}, "", "", false},
    {"G6", {5, 92, 370, 58}, "Дополнительно", "", false},
    {"C1", {12, 38, 258, 17}, " Калибровка", "G6", false},
    {"C3", {12, 19, 194, 17}, "Рокировка действий в меню", "G6", false},
    {"E1", {9, 179, 245, 21}, "", "", false},
    {"Button1", {382, 271, 204, 25}, "Очистка экрана", "", false},
};

TEST_P(WindowTableTest, ComponentsStandAtTheirPlacesWithTheirTexts) {
    for (const ComponentRow& row : kComponentRows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(window->has(row.name));
        const Place place = window->placeOf(row.name);
        if (row.label) {
            EXPECT_EQ(place.left, row.place.left);
            EXPECT_EQ(place.top, row.place.top);
        } else {
            EXPECT_EQ(place, row.place);
        }
        EXPECT_EQ(window->textOf(row.name), row.text);
        EXPECT_EQ(window->parentOf(row.name), row.parent);
    }
}

TEST_P(WindowTableTest, StartsInItsCreationState) {
    FormWindow& form = window->form();
    EXPECT_EQ(window->caption(), "Прошивка");
    EXPECT_FALSE(window->enabled("B1"));
    EXPECT_TRUE(window->enabled("Button1"));
    EXPECT_EQ(window->pr1Minimum(), 0);
    EXPECT_EQ(window->pr1Maximum(), 127);
    EXPECT_EQ(window->pr1Position(), 0);
    EXPECT_EQ(window->logLines(), 0);
    EXPECT_EQ(window->textOf("E1"), "");
    EXPECT_FALSE(window->e1ReadOnly());
    EXPECT_GT(window->e1MaxLength(), 1000000);
    for (const char* box : {"C1", "C3"}) {
        SCOPED_TRACE(box);
        EXPECT_FALSE(window->shown(box));
        EXPECT_FALSE(window->checked(box));
    }
    EXPECT_EQ(window->timerInterval(1), 500);
    EXPECT_TRUE(form.Timer1().enabled());
    EXPECT_EQ(window->timerInterval(2), 1);
    EXPECT_FALSE(form.Timer2().enabled());
    EXPECT_EQ(window->timerInterval(3), 2);
    EXPECT_FALSE(form.Timer3().enabled());
}

TEST_P(WindowTableTest, ViewSettersReachTheirComponents) {
    FormWindow& form = window->form();
    form.setL3("3950 мВ");
    form.setE1("0123456789AB");
    form.setB1Enabled(true);
    form.setC1Checked(true);
    form.setPr1Maximum(106496);
    form.setPr1Position(6000);
    EXPECT_EQ(window->textOf("L3"), "3950 мВ");
    EXPECT_EQ(window->placeOf("L3").left, 280);
    EXPECT_EQ(window->textOf("E1"), "0123456789AB");
    EXPECT_TRUE(window->enabled("B1"));
    EXPECT_TRUE(window->checked("C1"));
    EXPECT_FALSE(window->shown("C1"));
    EXPECT_EQ(window->pr1Maximum(), 106496);
    EXPECT_EQ(window->pr1Position(), 6000);
    form.setPr1Position(200000);  // past the end stands at the end
    EXPECT_EQ(window->pr1Position(), 106496);
    form.setPr1Position(0);
    EXPECT_EQ(window->pr1Position(), 0);
    form.setC1Checked(false);
    EXPECT_FALSE(window->checked("C1"));
}

}  // namespace kt17::test::contract
