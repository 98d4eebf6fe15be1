/*
 * Checks the window's component table at compile time and turns its tab numbers into a list of
 * indices. The static_asserts stop the build on a repeated name, a broken tab order or a child
 * placed before its parent, and TabChain relies on the second of these.
 */
#include "ui/form_layout.h"

namespace kt17::form_layout {
namespace {

constexpr std::size_t kTabLength = std::tuple_size_v<decltype(TabChain())>;

constexpr bool NamesAreUnique() {
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
        for (std::size_t j = i + 1; j < kPlaces.size(); ++j)
            if (kPlaces[i].name == kPlaces[j].name) return false;
    return true;
}

// Every step of the chain is taken by exactly one place.
constexpr bool TabOrderIsAChain() {
    for (int step = 0; step < static_cast<int>(kTabLength); ++step) {
        int holders = 0;
        for (const Place& place : kPlaces) holders += place.tabOrder == step ? 1 : 0;
        if (holders != 1) return false;
    }
    // The loop above never looks for numbers outside the chain, such as 8 or -2.
    for (const Place& place : kPlaces)
        if (place.tabOrder != kNoTab && (place.tabOrder < 0 || place.tabOrder >= static_cast<int>(kTabLength)))
            return false;
    return true;
}

// A parent is created before the components it holds.
constexpr bool ParentsComeFirst() {
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
        if (kPlaces[i].parent.empty()) continue;
        bool found = false;
        for (std::size_t j = 0; j < i; ++j) found = found || kPlaces[j].name == kPlaces[i].parent;
        if (!found) return false;
    }
    return true;
}

static_assert(NamesAreUnique());
static_assert(TabOrderIsAChain());
static_assert(ParentsComeFirst());

}  // namespace

// Each slot is filled exactly once because TabOrderIsAChain holds; for example B1, at index 5 with
// tabOrder 0, gives chain[0] = 5.
std::array<std::size_t, 8> TabChain() {
    std::array<std::size_t, 8> chain{};
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
        if (kPlaces[i].tabOrder != kNoTab) chain[static_cast<std::size_t>(kPlaces[i].tabOrder)] = i;
    return chain;
}

}  // namespace kt17::form_layout
