// Reads a ".gfx" file back: the transfer header, the object line and the body
// as a grid of bits, leftmost pixel of each digit in bit 0. Written for the
// tests from the calculator's transfer form, independently of the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pixmar::testing {

struct DecodedGrob {
    int width = 0;
    int height = 0;
    int digitsPerRow = 0;
    std::vector<std::vector<int>> bits;  // [row][column], height rows of 4 * digitsPerRow
};

inline std::optional<DecodedGrob> decodeGrob(const std::vector<std::uint8_t>& file) {
    const std::string text(file.begin(), file.end());
    const std::string header = "%%HP: T(3)A(D)F(.);\rGROB ";
    if (text.compare(0, header.size(), header) != 0) return std::nullopt;
    std::size_t pos = header.size();
    auto number = [&](int& out) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos || end == pos) return false;
        for (std::size_t i = pos; i < end; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        if (text[pos] == '0') return false;  // no leading zero
        out = std::stoi(text.substr(pos, end - pos));
        pos = end + 1;
        return true;
    };
    DecodedGrob g;
    if (!number(g.width) || !number(g.height)) return std::nullopt;
    g.digitsPerRow = (g.width + 7) / 8 * 2;  // rows are whole bytes
    const std::string body = text.substr(pos);
    if (body.size() != static_cast<std::size_t>(g.height * g.digitsPerRow)) return std::nullopt;
    for (int r = 0; r < g.height; ++r) {
        std::vector<int> row;
        for (int j = 0; j < g.digitsPerRow; ++j) {
            char c = body[static_cast<std::size_t>(r * g.digitsPerRow + j)];
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) return std::nullopt;
            for (int k = 0; k < 4; ++k) row.push_back((v >> k) & 1);
        }
        g.bits.push_back(row);
    }
    return g;
}

// The same object read from the calculator's binary transfer form: "HPHP48-"
// and one letter, then nibbles two to a byte, the low half first: the prolog
// 02B1E, the length (15 + the body's nibbles), the height and the width, five
// nibbles each with the lowest first, from byte 8; the body from byte 18, each
// nibble's bit 0 the leftmost of its four pixels.
inline std::optional<DecodedGrob> decodeBinaryGrob(const std::vector<std::uint8_t>& file) {
    if (file.size() < 18 || std::string(file.begin(), file.begin() + 7) != "HPHP48-")
        return std::nullopt;
    auto nibble = [&](std::size_t n) {
        const std::uint8_t byte = file[8 + n / 2];
        return n % 2 == 0 ? byte & 0x0F : byte >> 4;
    };
    auto field = [&](std::size_t first) {
        int v = 0;
        for (std::size_t i = 0; i < 5; ++i) v |= nibble(first + i) << (4 * i);
        return v;
    };
    if (field(0) != 0x02B1E) return std::nullopt;
    DecodedGrob g;
    const int length = field(5);
    g.height = field(10);
    g.width = field(15);
    g.digitsPerRow = (g.width + 7) / 8 * 2;
    const int body = g.height * g.digitsPerRow;
    if (length != 15 + body || file.size() != 8 + static_cast<std::size_t>(20 + body + 1) / 2)
        return std::nullopt;
    for (int r = 0; r < g.height; ++r) {
        std::vector<int> row;
        for (int j = 0; j < g.digitsPerRow; ++j) {
            const int v = nibble(static_cast<std::size_t>(20 + r * g.digitsPerRow + j));
            for (int k = 0; k < 4; ++k) row.push_back((v >> k) & 1);
        }
        g.bits.push_back(row);
    }
    return g;
}

}  // namespace pixmar::testing
