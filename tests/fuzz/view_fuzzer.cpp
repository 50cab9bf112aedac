// Fuzz target for tilvarex-view's readers: the fuzz input is a .0 or a .BAS. Whatever is read must
// write a bitmap that tilvarex converts back to the same binary image; a binary image read comes
// back byte for byte. A broken rule aborts, which the fuzzer reports as a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "support/forms.h"
#include "format/form_reader.h"
#include "view/view.h"

namespace {

void require(bool rule, const char* what) {
    if (!rule) {
        std::fprintf(stderr, "rule broken: %s\n", what);
        std::abort();
    }
}

struct Memory {
    char* data = nullptr;
    std::size_t size = 0;
    ~Memory() { std::free(data); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    tilvarex::IndexedPicture picture;
    tilvarex::Problem problem;
    const tilvarex::FormKind kind = tilvarex::read_form(input, picture, problem);
    // Text that reads as a whole listing is one, whatever its length; else the length rule.
    tilvarex::IndexedPicture as_listing;
    const bool reads_as_listing = tilvarex::is_text(input) && !tilvarex::read_listing(input, as_listing);
    const bool by_length = size >= 516 && tilvarex::binary_image_length(input) == size;
    require((kind == tilvarex::FormKind::listing) == reads_as_listing, "a whole listing is a listing");
    require((kind == tilvarex::FormKind::binary_image) == (!reads_as_listing && by_length),
            "otherwise the length rule decides");
    require((kind == tilvarex::FormKind::neither) == bool(problem), "a refusal says why");
    {
        // Read in pieces (their size from the first byte), as tilvarex-view reads a file, a
        // listing reads as it does whole: the same problem, or the same picture.
        const std::size_t piece = size > 0 ? data[0] % 13u + 1 : 1;
        tilvarex::ListingReader reader;
        std::string pixels;
        for (std::size_t at = 0; at < size; at += piece) {
            reader.feed(std::string_view(input).substr(at, piece));
            pixels += reader.pixels();
            reader.pixels().clear();
        }
        const tilvarex::Problem in_pieces = reader.finish();
        pixels += reader.pixels();
        tilvarex::IndexedPicture whole;
        const tilvarex::Problem at_once = tilvarex::read_listing(input, whole);
        require(in_pieces.what == at_once.what, "a listing in pieces reads as it does whole");
        require(at_once || (reader.width() == whole.width && reader.height() == whole.height &&
                            reader.palette() == whole.palette && pixels == whole.bytes),
                "a listing in pieces gives the picture it gives whole");
    }
    if (kind == tilvarex::FormKind::neither)
        return 0;
    const bool listing = kind == tilvarex::FormKind::listing;
    if (picture.width < 0 || picture.height < 0)
        return 0;  // no bitmap holds it: tilvarex-view refuses to write one
    const std::size_t width = std::size_t(picture.width > 0 ? picture.width : 0);
    const std::size_t height = std::size_t(picture.height > 0 ? picture.height : 0);
    require(picture.pixel_bytes() == width * height, "the picture holds width x height pixels");
    if (width * height > (std::size_t(1) << 22))
        return 0;  // large pictures check slowly and the same way

    Memory bmp;
    std::FILE* out = open_memstream(&bmp.data, &bmp.size);
    require(tilvarex::view::write_bmp(out, picture, 1), "the bitmap is written");
    std::fclose(out);
    require(bmp.size == 1078 + ((width + 3) & ~std::size_t(3)) * height, "the bitmap has its size");

    std::FILE* in = fmemopen(bmp.data, bmp.size, "rb");
    tilvarex::Picture back;
    require(tilvarex::load_picture(in, back) == tilvarex::ReadStatus::ok, "tilvarex reads the bitmap");
    std::fclose(in);
    Memory binary;
    out = open_memstream(&binary.data, &binary.size);
    require(fixture::write_binary(out, back),
            "tilvarex writes the binary image");
    std::fclose(out);
    std::string expected;
    for (const int v : {int(width), int(height)})
        expected += {char(v >> 8), char(v)};
    for (const std::uint16_t w : picture.palette)
        expected += {char(w >> 8 & 0x7F), char(w)};  // bit 15 is not a colour
    expected.append(reinterpret_cast<const char*>(picture.pixels()), picture.pixel_bytes());
    require(std::string(binary.data, binary.size) == expected, "tilvarex converts the bitmap back to the picture");
    if (!listing && picture.width >= 0 && picture.height >= 0 &&
        std::all_of(picture.palette.begin(), picture.palette.end(), [](std::uint16_t w) { return w < 0x8000; }))
        require(expected == input, "a binary image comes back byte for byte");
    return 0;
}
