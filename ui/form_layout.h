#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace kt17::form_layout {

// The one window's table, read by each platform's window to build itself:
// its size and caption, its components in creation order (later ones lie on
// top) with their places, texts, fonts, tab order and first state, its timers
// and the progress bar's first range. Texts are UTF-8.

enum class Kind { Label, PushButton, ProgressBar, LogList, GroupBox, CheckBox, Edit };

// A font given the Windows way: a negative height is the character height in
// pixels, a positive one the cell height. No family: the window's own font.
struct Font {
    std::string_view family;
    int height = 0;
    bool bold = false;

    constexpr bool own() const { return !family.empty(); }
    constexpr bool operator==(const Font&) const = default;
};

// Left, top, width, height in the parent's client area. A label's size is
// the one its text gave it; the label sizes itself to its text.
struct Rect {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kNoTab = -1;

struct Place {
    Kind kind;
    std::string_view name;
    Rect rect;
    std::string_view text;
    Font font;
    int tabOrder;             // place in the Tab chain, kNoTab: not in it
    std::string_view parent;  // empty: the window itself
    bool visible = true;
    bool enabled = true;
};

struct Timer {
    std::string_view name;
    int intervalMs;
    bool enabled;
};

inline constexpr int kClientWidth = 592;
inline constexpr int kClientHeight = 299;
inline constexpr std::string_view kCaption = "Прошивка";
inline constexpr Font kWindowFont{"Tahoma", -11};

inline constexpr Font kTahoma13{"Tahoma", -13};
inline constexpr Font kCaptionFont{"Tahoma", 16};

inline constexpr std::array<Place, 13> kPlaces{{
    {Kind::Label, "Label1", {11, 70, 94, 20}, "Квирон КТ", {"MS Sans Serif", -16, true}, kNoTab, {}},
    {Kind::Label, "Label2", {8, 155, 99, 16}, "Серийный номер", kCaptionFont, kNoTab, {}},
    {Kind::Label, "L3", {280, 177, 5, 20}, "", {"Tahoma", 20}, kNoTab, {}},
    {Kind::Label, "Батарейка", {280, 155, 62, 16}, "Батарейка", kCaptionFont, kNoTab, {}},
    {Kind::Label, "L4", {10, 274, 5, 19}, "", {"Tahoma", -16}, kNoTab, {}},
    {Kind::PushButton, "B1", {5, 5, 371, 42}, "Обновить прошивку", {"MS Sans Serif", -13, true}, 0, {}, true,
     false},
    {Kind::ProgressBar, "Pr1", {5, 53, 370, 16}, "", {}, 1, {}},
    {Kind::LogList, "LB", {382, 6, 202, 259}, "", {"Tahoma", -12}, 2, {}},
    {Kind::GroupBox, "G6", {5, 92, 370, 58}, "Дополнительно", kTahoma13, 3, {}},
    {Kind::CheckBox, "C1", {12, 38, 258, 17}, " Калибровка", kTahoma13, 4, "G6", false},
    {Kind::CheckBox, "C3", {12, 19, 194, 17}, "Рокировка действий в меню", kTahoma13, 5, "G6", false},
    {Kind::Edit, "E1", {9, 179, 245, 21}, "", {}, 6, {}},
    {Kind::PushButton, "Button1", {382, 271, 204, 25}, "Очистка экрана", {}, 7, {}},
}};

// Created in this order: Timer2, Timer3, Timer1.
inline constexpr Timer kTimer2{"Timer2", 1, false};  // block writer
inline constexpr Timer kTimer3{"Timer3", 2, false};  // update finisher
inline constexpr Timer kTimer1{"Timer1", 500, true};  // status polling

inline constexpr int kPr1Maximum = 127;

// The index in kPlaces of the place of that name. An unknown name throws, so
// asked in a constant expression it does not build.
constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
        if (kPlaces[i].name == name) return i;
    throw std::out_of_range("the window has no component of that name");
}

// The indices in kPlaces of the places in the Tab chain, in its order.
std::array<std::size_t, 8> TabChain();

}  // namespace kt17::form_layout
