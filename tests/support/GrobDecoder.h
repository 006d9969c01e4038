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

}  // namespace pixmar::testing
