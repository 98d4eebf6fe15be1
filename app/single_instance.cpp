#include "app/single_instance.h"

namespace kt17 {
namespace {

// Length of the UTF-8 sequence starting at text[at] and the UTF-16 code
// units it needs; a byte that does not start a valid sequence is one unit.
struct Character {
    std::size_t bytes;
    std::size_t units;
};

Character CharacterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    }
    if (length == 1 || at + length > text.size()) {
        return {1, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0U) != 0x80U) {
            return {1, 1};
        }
    }
    return {length, length == 4 ? 2U : 1U};
}

}  // namespace

std::string InstanceNameOf(std::string_view programPath) {
    std::size_t at = 0;
    std::size_t units = 0;
    while (at < programPath.size()) {
        const Character next = CharacterAt(programPath, at);
        if (units + next.units > kInstanceNameCapacity) {
            break;
        }
        units += next.units;
        at += next.bytes;
    }
    return std::string(programPath.substr(0, at));
}

std::uint64_t InstanceNameHash(std::string_view instanceName) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : instanceName) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace kt17
