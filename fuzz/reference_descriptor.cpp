/*
 * Works out the length in two passes, so nothing is added up while bytes are still being read.
 * cutIntoItems turns the bytes into a list of items, featureFields replays that list and gathers
 * the fields under their report ids, and the public function sums each report and keeps the
 * longest. A failure in either pass comes back as an empty optional and ends as length 0.
 */
#include "fuzz/reference_descriptor.h"

#include <map>
#include <optional>
#include <vector>

namespace kt17::fuzz {
namespace {

// One item as the descriptor spells it.
struct Item {
    bool isLong = false;
    std::uint8_t type = 0;  // 0 main, 1 global, 2 local, 3 reserved
    std::uint8_t tag = 0;
    std::uint32_t data = 0;
};

std::optional<std::vector<Item>> cutIntoItems(std::span<const std::uint8_t> bytes) {
    std::vector<Item> items;
    std::size_t at = 0;
    while (at != bytes.size()) {
        const std::uint8_t prefix = bytes[at];
        if (prefix == 0xFE) {
            // Long item: prefix, data size, tag, data.
            if (at + 3 > bytes.size()) return std::nullopt;
            const std::size_t end = at + 3 + bytes[at + 1];
            if (end > bytes.size()) return std::nullopt;
            items.push_back(Item{true, 0, 0, 0});
            at = end;
            continue;
        }
        static constexpr std::size_t kDataBytes[4] = {0, 1, 2, 4};
        const std::size_t length = kDataBytes[prefix % 4];
        if (at + 1 + length > bytes.size()) return std::nullopt;
        std::uint32_t data = 0;
        // Data bytes are little-endian, so the loop runs from the last one down: 96 10 01 gives 1,
        // then 1 * 256 + 0x10 = 272.
        for (std::size_t k = length; k > 0; --k) data = data * 256u + bytes[at + k];
        items.push_back(Item{false, static_cast<std::uint8_t>((prefix / 4) % 4),
                             static_cast<std::uint8_t>(prefix / 16), data});
        at += 1 + length;
    }
    return items;
}

// Sums of fields never wrap in 128 bits: a descriptor byte adds at most one
// field of at most (2^32 - 1)^2 bits.
__extension__ using Wide = unsigned __int128;

struct Globals {
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::uint32_t id = 0;
};

// Every feature field's size and count, per report id; nothing when the
// items break a rule.
std::optional<std::map<std::uint32_t, std::vector<Globals>>> featureFields(const std::vector<Item>& items) {
    std::map<std::uint32_t, std::vector<Globals>> fields;
    std::vector<Globals> pushed;
    Globals now;
    for (const Item& item : items) {
        if (item.isLong) continue;
        if (item.type == 0 && item.tag == 11) {
            // Stores a copy of the globals, so later items don't alter this field. Key 0 holds
            // fields with no report id in force, since an explicit id of 0 is refused below.
            fields[now.id].push_back(now);
        } else if (item.type == 1) {
            if (item.tag == 7) now.size = item.data;
            if (item.tag == 9) now.count = item.data;
            if (item.tag == 8) {
                if (item.data < 1 || item.data > 255) return std::nullopt;
                now.id = item.data;
            }
            if (item.tag == 10) {
                if (pushed.size() >= 16) return std::nullopt;
                pushed.push_back(now);
            }
            if (item.tag == 11) {
                if (pushed.empty()) return std::nullopt;
                // The report id comes back along with size and count, so fields after a Pop belong
                // to the report that was current at the Push.
                now = pushed.back();
                pushed.pop_back();
            }
        }
    }
    return fields;
}

}  // namespace

int referenceFeatureReportByteLength(std::span<const std::uint8_t> descriptor) {
    const auto items = cutIntoItems(descriptor);
    if (!items) return 0;
    const auto fields = featureFields(*items);
    if (!fields) return 0;
    constexpr Wide kLongest = 0xFFFF;
    Wide longestBytes = 0;
    for (const auto& [id, list] : *fields) {
        Wide bits = 0;
        for (const Globals& field : list) bits += static_cast<Wide>(field.size) * field.count;
        if (bits > kLongest * 8) return 0;
        // Rounds up to whole bytes: 12 bits take 2 bytes, which makes the final result 3.
        const Wide bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
        if (bytes > longestBytes) longestBytes = bytes;
    }
    // The id byte counts towards the limit, so a report may hold at most 65534 bytes of fields.
    // Fields that add up to zero bits give 0, as if there were none.
    if (longestBytes == 0 || longestBytes + 1 > kLongest) return 0;
    return static_cast<int>(longestBytes + 1);
}

}  // namespace kt17::fuzz
