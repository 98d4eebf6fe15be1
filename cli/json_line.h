#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kt17::cli {

// One JSON object on one line, its members in the order they are added.
// Texts are UTF-8 and come out escaped (quotes, backslashes, control
// characters), so a line never breaks, whatever an instrument answered.
class JsonLine {
public:
    JsonLine& text(std::string_view key, std::string_view value);
    JsonLine& number(std::string_view key, std::int64_t value);
    // Fixed-point with the given decimals, as durations are shown.
    JsonLine& decimal(std::string_view key, double value, int decimals);
    JsonLine& flag(std::string_view key, bool value);
    JsonLine& null(std::string_view key);

    // The object, without a line end.
    std::string str() const { return body_ + "}"; }

private:
    void key(std::string_view name);
    std::string body_ = "{";
};

// A JSON string literal of value, quotes included.
std::string JsonQuoted(std::string_view value);

}  // namespace kt17::cli
