#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kt17 {

// The JSON the service record needs: one object per line whose values are
// strings, integers, booleans or null. Nested values are read past (a later
// version may add some) but not kept.
struct JsonValue {
    enum class Type { Null, String, Integer, Boolean, Other };
    Type type = Type::Null;
    std::string text;          // String
    std::int64_t integer = 0;  // Integer
    bool boolean = false;      // Boolean
};

using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// Builds one object, keys in the order they are added.
class JsonObjectWriter {
public:
    JsonObjectWriter& string(std::string_view key, std::string_view value);
    JsonObjectWriter& integer(std::string_view key, std::int64_t value);
    JsonObjectWriter& null(std::string_view key);
    // A string, or null when value is empty.
    JsonObjectWriter& stringOrNull(std::string_view key, std::string_view value);
    std::string text() const { return body_ + "}"; }

private:
    void key(std::string_view name);
    std::string body_ = "{";
};

// The object that is all of text (white space around it allowed); nothing
// when text is anything else, holds a key twice, or a string that is not
// UTF-8.
std::optional<JsonObject> ParseJsonObject(std::string_view text);

// Text as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonQuoted(std::string_view text);

}  // namespace kt17
