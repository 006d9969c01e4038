// The functions the page calls, one module per level set (PIXMAR_TWO_LEVELS).
//
// A conversion: pixmar_picture_buffer(size) gives the place where the page
// copies the picture's bytes, then pixmar_run(name, options) runs the program
// as `pixmar NAME OPTIONS` on them, suspending itself while it waits (the
// page calls it as an asynchronous export). What it wrote stays readable
// through pixmar_output_* until the next run; so does the page at its end.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramBuild.h"
#include "backends/web/BrowserDecoders.h"
#include "backends/web/WebBackend.h"
#include "backends/web/WebKeys.h"
#include "grob/GrobPreview.h"
#include "import/PictureFormat.h"
#include "run/CommandLine.h"
#include "run/Driver.h"

namespace {

using pixmar::BuildLevelSet;
using pixmar::ProgramName;

struct Session {
    std::vector<std::uint8_t> picture;
    std::unique_ptr<pixmar::platform::WebBackend> backend;
    std::optional<pixmar::GrobPicture> grob;
};

Session& session() {
    static Session s;
    return s;
}

const pixmar::platform::MemoryFiles::Output* output(int index) {
    Session& s = session();
    if (!s.backend || index < 0) return nullptr;
    const auto& outputs = s.backend->files().outputs();
    if (static_cast<std::size_t>(index) >= outputs.size()) return nullptr;
    return &outputs[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pixmar_program_name() { return ProgramName; }

// Room for a picture of `size` bytes, replacing the last one.
EMSCRIPTEN_KEEPALIVE std::uint8_t* pixmar_picture_buffer(std::uint32_t size) {
    Session& s = session();
    s.picture.assign(size, 0);
    return s.picture.data();
}

// Whether the picture handed over is of a format the import knows by itself
// (BMP, PNG, JPEG, GIF, WebP, netpbm). The page hands over any other picture
// that the browser reads (AVIF…) as the pixels it decodes, in a PAM.
EMSCRIPTEN_KEEPALIVE int pixmar_picture_known() {
    return pixmar::imports::recogniseFormat(session().picture) !=
                   pixmar::imports::PictureFormat::Unknown
               ? 1
               : 0;
}

// The exit code of the run, as the command line's. An empty name runs the
// program without arguments: its banner.
EMSCRIPTEN_KEEPALIVE int pixmar_run(const char* pictureName, const char* options) {
    Session& s = session();
    s.grob.reset();
    s.backend.reset();
    s.backend = std::make_unique<pixmar::platform::WebBackend>(ProgramName);
    s.backend->files().setPicture(pictureName, std::move(s.picture));
    s.picture = {};
    pixmar::platform::BrowserDecoders decoders;
    // No picture: the program's banner, as without arguments.
    const pixmar::CommandLine commandLine =
        *pictureName == '\0'
            ? pixmar::commandLineFromArguments({})
            : pixmar::commandLineFromArguments({std::string(pictureName), std::string(options)});
    const int code =
        pixmar::runProgram(s.backend->platform(), BuildLevelSet, commandLine, &decoders);
    s.backend->finishTextOutput();
    return code;
}

EMSCRIPTEN_KEEPALIVE int pixmar_output_count() {
    Session& s = session();
    return s.backend ? static_cast<int>(s.backend->files().outputs().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* pixmar_output_name(int index) {
    const auto* o = output(index);
    return o != nullptr ? o->name.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixmar_output_data(int index) {
    const auto* o = output(index);
    return o != nullptr ? o->bytes.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t pixmar_output_size(int index) {
    const auto* o = output(index);
    return o != nullptr ? static_cast<std::uint32_t>(o->bytes.size()) : 0;
}

// The picture of output `index` read back as a GROB of the build's planes:
// its width (0 when it is no such file); then its grey pixels, row by row.
EMSCRIPTEN_KEEPALIVE int pixmar_grob_width(int index) {
    Session& s = session();
    s.grob.reset();
    const auto* o = output(index);
    if (o == nullptr) return 0;
    s.grob = pixmar::readGrobPicture(o->bytes, PIXMAR_TWO_LEVELS ? 1 : 2);
    return s.grob ? s.grob->width : 0;
}
EMSCRIPTEN_KEEPALIVE int pixmar_grob_height() {
    const Session& s = session();
    return s.grob ? s.grob->height : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixmar_grob_pixels() {
    const Session& s = session();
    return s.grob ? s.grob->grey.data() : nullptr;
}

// The page and its palette (768 bytes of 6-bit components) as the run left
// them, or as they are while it waits.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixmar_page() {
    const Session& s = session();
    return s.backend ? s.backend->video().canvas().page.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixmar_palette() {
    const Session& s = session();
    return s.backend
               ? reinterpret_cast<const std::uint8_t*>(s.backend->video().canvas().palette.data())
               : nullptr;
}

// The key text of a key typed on the page, or -1 for a key that gives none.
EMSCRIPTEN_KEEPALIVE int pixmar_key_text(const char* code, const char* key, int alt, int ctrl) {
    auto text = pixmar::platform::keyTextForBrowserKey(code, key, alt != 0, ctrl != 0);
    return text ? *text : -1;
}

}  // extern "C"
