/*
 * Reads and writes flat JSON objects. ParseJsonObject runs a Parser once over the text: strings,
 * booleans, nulls and integers of the top-level object keep their values, while nested containers
 * and other numbers are checked for syntax and kept only as type Other. Any error makes the whole
 * result empty, so a caller never sees part of an object. JsonObjectWriter appends members to
 * body_ in call order, with names and string values passed through JsonQuoted. Both directions
 * share Utf8Length, but the parser refuses malformed UTF-8 where the writer replaces it.
 */
#include "record/flat_json.h"

#include <cstdio>
#include <limits>

namespace kt17 {
namespace {

// Counts the outermost object as the first level. The limit bounds the recursion between value()
// and skipNested(), so deeply nested input can't exhaust the stack.
constexpr int kDeepestNesting = 32;

// The length of the UTF-8 character at text[at], or 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and codes past the Unicode range. C0 AF, for example,
    // decodes to 0x2F, below the 0x80 a two-byte form must reach.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The code must be a Unicode scalar value, which escape() ensures by refusing lone surrogates.
// 0x20AC, for example, becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Recursive descent over text_ with a single cursor, at_, that moves only forward. A method that
// returns true leaves at_ just past what it read; after a false from a grammar rule the cursor and
// the output may be half advanced, so callers give up at once. Only word() and take() leave the
// cursor alone on failure and can be used to try alternatives.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonObject> object() {
        skipSpace();
        if (!take('{')) return std::nullopt;
        JsonObject members;
        skipSpace();
        if (take('}')) return finished(std::move(members));
        for (;;) {
            skipSpace();
            std::string name;
            if (!string(name)) return std::nullopt;
            skipSpace();
            if (!take(':')) return std::nullopt;
            JsonValue value;
            if (!this->value(value, 1)) return std::nullopt;
            if (!members.emplace(std::move(name), std::move(value)).second) return std::nullopt;
            skipSpace();
            if (take('}')) return finished(std::move(members));
            if (!take(',')) return std::nullopt;
        }
    }

private:
    std::optional<JsonObject> finished(JsonObject members) {
        // Only white space may follow the closing brace; a second value or stray text fails the
        // parse.
        skipSpace();
        if (at_ != text_.size()) return std::nullopt;
        return members;
    }

    bool value(JsonValue& out, int depth) {
        skipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            out.type = JsonValue::Type::String;
            return string(out.text);
        }
        if (c == '{' || c == '[') {
            out.type = JsonValue::Type::Other;
            return skipNested(depth);
        }
        // The character after the word isn't checked here: "nullx" passes this test and fails in
        // the caller, which finds neither a comma nor a closing bracket.
        if (word("null")) {
            out.type = JsonValue::Type::Null;
            return true;
        }
        for (const bool truth : {true, false}) {
            if (word(truth ? "true" : "false")) {
                out.type = JsonValue::Type::Boolean;
                out.boolean = truth;
                return true;
            }
        }
        return number(out);
    }

    bool skipNested(int depth) {
        // Members of the outermost object arrive with depth 1, so a container opened at depth 31
        // is the 32nd level and the last one accepted.
        if (depth >= kDeepestNesting) return false;
        const char close = text_[at_] == '{' ? '}' : ']';
        const bool isObject = close == '}';
        ++at_;
        skipSpace();
        if (take(close)) return true;
        for (;;) {
            skipSpace();
            if (isObject) {
                // Names are checked as strings and then dropped, so repeats inside a nested object
                // go unnoticed, unlike at the top level.
                std::string ignored;
                if (!string(ignored)) return false;
                skipSpace();
                if (!take(':')) return false;
            }
            JsonValue ignored;
            if (!value(ignored, depth + 1)) return false;
            skipSpace();
            if (take(close)) return true;
            if (!take(',')) return false;
        }
    }

    bool number(JsonValue& out) {
        const std::size_t start = at_;
        take('-');
        // A leading zero must stand alone: in "012" the number ends after the 0, and the caller
        // then fails on the 1.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (!digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            integral = false;
            ++at_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        // Set before the range check, so a fraction, an exponent or an integer too large is still
        // a valid value, with type Other.
        out.type = JsonValue::Type::Other;
        if (!integral) return true;
        // Integers beyond 64 bits are numbers all the same, just not ours.
        const std::string_view digitsText = text_.substr(start, at_ - start);
        const bool negative = digitsText.front() == '-';
        std::uint64_t magnitude = 0;
        constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        for (char d : digitsText.substr(negative ? 1 : 0)) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            // Tests before multiplying, so magnitude can't wrap. At 922337203685477580 a further
            // digit 7 just reaches the limit, while an 8 leaves the type as Other. Negative
            // numbers have the same limit on magnitude, so the negation below can't overflow.
            if (magnitude > (kLimit - digit) / 10) return true;
            magnitude = magnitude * 10 + digit;
        }
        out.type = JsonValue::Type::Integer;
        out.integer = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }

    bool digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            if (at_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            // Control characters must be written as escapes; a raw line break inside a string
            // fails the parse.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(out)) return false;
                continue;
            }
            // Copies a whole character at a time, so the text handed out is valid UTF-8.
            const std::size_t length = Utf8Length(text_, at_);
            if (length == 0) return false;
            out.append(text_.substr(at_, length));
            at_ += length;
        }
    }

    bool escape(std::string& out) {
        // Steps over the backslash that string() has seen but not consumed.
        ++at_;
        if (at_ >= text_.size()) return false;
        const char c = text_[at_++];
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half of the pair carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool hex4(std::uint32_t& code) {
        // Checked once for all four digits, so the loop can index without testing the end again.
        if (at_ + 4 > text_.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            std::uint32_t digit = 0;
            if (h >= '0' && h <= '9') {
                digit = static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                digit = static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                digit = static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
            code = code << 4 | digit;
        }
        return true;
    }

    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Returns text in quotes, as valid UTF-8 whatever bytes come in. Characters from 0x80 up are
// copied unescaped when well formed.
std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // Six characters and the terminating zero fit in the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, at);
            if (length == 0) {
                // Each byte that starts no valid character becomes one U+FFFD, and reading resumes
                // at the very next byte, so a valid character after a broken one is kept.
                out += "\xEF\xBF\xBD";
                ++at;
                continue;
            }
            out.append(text.substr(at, length));
            at += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    out += '"';
    return out;
}

void JsonObjectWriter::key(std::string_view name) {
    // The comma depends on body_ holding no more than one character until the first member is
    // added. Names aren't compared with earlier ones, and ParseJsonObject refuses an object with a
    // repeated name, so callers must use each name once.
    if (body_.size() > 1) body_ += ',';
    body_ += JsonQuoted(name);
    body_ += ':';
}

JsonObjectWriter& JsonObjectWriter::string(std::string_view key, std::string_view value) {
    this->key(key);
    body_ += JsonQuoted(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::integer(std::string_view key, std::int64_t value) {
    this->key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::null(std::string_view key) {
    this->key(key);
    body_ += "null";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::stringOrNull(std::string_view key, std::string_view value) {
    // An empty value is written as null, so a reader can't tell an empty text from an absent one;
    // string() keeps it as "".
    return value.empty() ? null(key) : string(key, value);
}

std::optional<JsonObject> ParseJsonObject(std::string_view text) { return Parser(text).object(); }

}  // namespace kt17
