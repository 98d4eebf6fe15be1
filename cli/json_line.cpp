/*
 * Builds a JSON object by appending members to body_, which holds the opening brace from the
 * start; the closing one is added only to the copy str() returns. Each adder writes its name
 * through key() and then the value.
 */
#include "cli/json_line.h"

#include <cmath>
#include <cstdio>

namespace kt17::cli {

std::string JsonQuoted(std::string_view value) {
    std::string quoted = "\"";
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                quoted += escaped;
            } else {
                quoted.push_back(c);
            }
        }
    }
    quoted.push_back('"');
    return quoted;
}

void JsonLine::key(std::string_view name) {
    // A size of 1 means only the brace is there, so the first member gets no comma.
    if (body_.size() > 1) body_.push_back(',');
    body_ += JsonQuoted(name);
    body_.push_back(':');
}

JsonLine& JsonLine::text(std::string_view name, std::string_view value) {
    key(name);
    body_ += JsonQuoted(value);
    return *this;
}

JsonLine& JsonLine::number(std::string_view name, std::int64_t value) {
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::decimal(std::string_view name, double value, int decimals) {
    key(name);
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        body_ += "null";
        return *this;
    }
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.*f", decimals, value);
    body_ += formatted;
    return *this;
}

JsonLine& JsonLine::flag(std::string_view name, bool value) {
    key(name);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::null(std::string_view name) {
    key(name);
    body_ += "null";
    return *this;
}

}  // namespace kt17::cli
