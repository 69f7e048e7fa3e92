/*
 * Makes, parses, prints and hashes 16-byte ids. Parsing and printing place the hyphens by the same
 * layout, so text from toString() parses back to the same id.
 */
#include "shared/platform/Uuid.h"

#include <random>

namespace runyard::platform {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

Uuid Uuid::random() {
    // One engine per thread, seeded once, so concurrent callers share no state and need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    Uuid id;
    for (size_t i = 0; i < 16; i += 8) {
        uint64_t value = engine();
        for (size_t j = 0; j < 8; ++j)
            id.bytes_[i + j] = static_cast<uint8_t>(value >> (8 * j));
    }
    // The high nibble becomes 4, the version: 0xAB turns into 0x4B.
    id.bytes_[6] = static_cast<uint8_t>((id.bytes_[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant: 0xFF turns into 0xBF.
    id.bytes_[8] = static_cast<uint8_t>((id.bytes_[8] & 0x3F) | 0x80);
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading i + 1 stays in bounds, as the last pair starts at 34. A hyphen out of place
        // gives -1 and fails the parse.
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes_[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return id;
}

std::string Uuid::toString() const {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[bytes_[i] >> 4]);
        text.push_back(hex[bytes_[i] & 0xF]);
    }
    return text;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

} // namespace runyard::platform

// Reads the same bytes that equality compares, so equal ids hash alike.
size_t std::hash<runyard::platform::Uuid>::operator()(const runyard::platform::Uuid& id) const noexcept {
    size_t h = 1469598103934665603ull;
    for (auto b : id.bytes())
        h = (h ^ b) * 1099511628211ull;
    return h;
}
