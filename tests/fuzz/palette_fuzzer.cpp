// The fuzz target of palette files: any bytes read as a palette file. Reading is total (no crash,
// no hang, nothing read outside the bytes), and its answer holds on its own: a usable file gives
// 1 to 256 entries and nothing past them, an unusable one a reason and no entries; an ACT file
// (768 bytes of no other kind) gives each entry the word of its three bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format/form_reader.h"
#include "format/format.h"
#include "palette_file/palette_file.h"

namespace {

void check(bool rule, const char* what) {
    if (!rule) {
        std::fprintf(stderr, "palette oracle: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size() > 0 ? bytes.size() : 1, "rb");
    if (file == nullptr)
        return 0;
    const tilvarex::PaletteRead read = tilvarex::read_palette(bytes, file);
    std::fclose(file);
    if (!read.problem.empty()) {
        check(read.palette.count == 0, "an unusable file gave entries");
        return 0;
    }
    check(read.palette.count >= 1 && read.palette.count <= 256, "a palette of no entries or more than 256");
    for (std::size_t i = read.palette.count; i < 256; ++i)
        check(read.palette.words[i] == 0, "a word past the count");
    const bool picture = size >= 2 && ((data[0] == 'B' && data[1] == 'M') || data[0] == 0x89);
    // A file of 768 bytes that no kind before ACT claims (a GIMP palette's colour names may hold
    // any bytes, so a file that is not text may still be one) is ACT.
    const bool claimed = tilvarex::read_jasc_palette(bytes) || tilvarex::read_gimp_palette(bytes) ||
                         tilvarex::read_riff_palette(bytes);
    if (size == 768 && !picture && !claimed && tilvarex::binary_image_length(bytes) != size &&
        !tilvarex::is_text(bytes)) {
        check(read.palette.count == 256, "an ACT file without 256 entries");
        for (std::size_t i = 0; i < 256; ++i)
            check(read.palette.words[i] == tilvarex::colour_word(data[3 * i], data[3 * i + 1], data[3 * i + 2]),
                  "an ACT entry's word");
    }
    return 0;
}
