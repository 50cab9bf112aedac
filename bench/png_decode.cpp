// The decode-only limit for PNG input: reads a PNG with libpng, rows into one buffer, as tilvarex
// asks libpng for them (packed samples widened to a byte, 16-bit samples cut to 8, alpha dropped,
// Adam7 passes read as they are), and writes nothing. What a conversion costs above this is its
// own work.
//
//   png_decode IN.png

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_decode IN.png\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr)
        return 1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return 1;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_bit_depth(png, info) < 8)
        png_set_packing(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const int passes = png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? 1 : 7;
    unsigned sum = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 rows = passes == 1 ? height : PNG_PASS_ROWS(height, pass);
        if (passes > 1 && PNG_PASS_COLS(width, pass) == 0)
            continue;
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(png, row.data(), nullptr);
            sum += row[0];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return sum == 0xFFFFFFFF;  // keeps the rows from being optimised away
}
