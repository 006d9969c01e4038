// libFuzzer target: any bytes as a picture to import, with the library
// decoders linked in and the size scheme chosen by the first byte. The import
// must end, refused or with the 320 x 200 BMP the scan reads, without a
// sanitizer report; a refused picture leaves no BMP, an imported one has a
// size and exactly that BMP.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPIXMAR_FUZZ=ON -DPIXMAR_TESTS=OFF
//   cmake --build build-fuzz --target import_fuzz
//   build-fuzz/fuzz/import_fuzz -max_total_time=60 fuzz/corpus/import_fuzz
// The seeds, small pictures of every format and variant, come from
// fuzz/make-import-corpus.sh.
#include <cstddef>
#include <cstdint>
#include <span>

#include "backends/codecs/LibraryCodecs.h"
#include "import/ImportPicture.h"
#include "import/ImportedBmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int scheme = 1 + data[0] % 4;
    pixmar::codecs::LibraryCodecs decoders;
    const pixmar::imports::ImportedPicture imported =
        pixmar::imports::importPicture(std::span(data + 1, size - 1), scheme, &decoders);
    constexpr std::size_t BmpBytes = 1078 + 320 * 200 + 1;  // pixels and the byte past them
    if (imported.ok()) {
        if (imported.bmp.size() != BmpBytes || imported.width <= 0 || imported.height <= 0)
            __builtin_trap();
    } else if (!imported.bmp.empty()) {
        __builtin_trap();
    }
    return 0;
}
