// Draws a picture that uses only the given palette indexes, in tiles and rings,
// with a grey palette, written as an 8-bit BMP: for runs in which the page
// holds final levels only, so that nothing is asked.
//
//   make-levels-picture WIDTH HEIGHT FILE.bmp INDEX...
//   make-levels-picture 640 480 levels.bmp 0 1 254 255
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BmpWriter.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage : make-levels-picture LARGEUR HAUTEUR FICHIER.bmp INDEX...\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    std::vector<std::uint8_t> indexes;
    for (int i = 4; i < argc; ++i) indexes.push_back(static_cast<std::uint8_t>(std::atoi(argv[i])));
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "make-levels-picture : dimensions invalides\n");
        return 2;
    }
    const auto count = static_cast<int>(indexes.size());
    auto picture = pixmar::tools::makePicture(width, height, [&](std::int32_t x, std::int32_t y) {
        const int dx = x - width / 2, dy = y - height / 2;
        const int ring = (dx * dx + dy * dy) / (width * 8);
        return indexes[static_cast<std::size_t>((x / 24 + y / 16 + ring) % count)];
    });
    auto bytes = pixmar::tools::encodeBmp(picture);
    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "make-levels-picture : impossible d'\u00E9crire %s\n", argv[3]);
        return 1;
    }
    return 0;
}
