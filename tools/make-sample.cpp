// Draws the sample picture that ships with the project: a 320 x 200 scene in
// 256 greys (a lit sphere over a floor of tiles under a sky gradient, with a
// few bars of flat tones), written as an 8-bit BMP.
//
//   make-sample samples/sample.bmp
#include <cmath>
#include <cstdio>

#include "BmpWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage : make-sample FICHIER.bmp\n");
        return 2;
    }
    auto shade = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
    };
    auto picture =
        pixmar::tools::makePicture(320, 200, [&](std::int32_t x, std::int32_t y) -> std::uint8_t {
            const double cx = 160.0, cy = 88.0, r = 62.0;
            double dx = (x - cx) / r, dy = (y - cy) / r;
            double d2 = dx * dx + dy * dy;
            if (d2 <= 1.0) {
                double dz = std::sqrt(1.0 - d2);
                double light = 0.15 + 0.85 * std::fmax(0.0, -0.45 * dx - 0.55 * dy + 0.70 * dz);
                return shade(255.0 * light);
            }
            if (y >= 140) {
                bool dark = ((x / 32) + ((y - 140) / 12)) % 2 == 0;
                double fade = 1.0 - (y - 140) / 90.0;
                double shadow =
                    std::exp(-std::pow((x - 172.0) / 70.0, 2) - std::pow((y - 148.0) / 8.0, 2));
                return shade((dark ? 70.0 : 190.0) * fade * (1.0 - 0.7 * shadow));
            }
            if (y < 16) return shade((x / 40) * 36.0);  // eight flat bars, black to light grey
            return shade(120.0 + 110.0 * (y - 16) / 124.0);
        });
    auto bytes = pixmar::tools::encodeBmp(picture);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "make-sample : impossible d'\u00E9crire %s\n", argv[1]);
        return 1;
    }
    return 0;
}
