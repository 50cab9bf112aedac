#include "support/bitmap_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace fixture {

Palette distinct_palette() {
    Palette palette;
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 37 + 11), 0xA5};
    return palette;
}

void put_u16le(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = std::uint8_t(value);
    bytes.at(at + 1) = std::uint8_t(value >> 8);
}

void put_u32le(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put_u16le(bytes, at, std::uint16_t(value));
    put_u16le(bytes, at + 2, std::uint16_t(value >> 16));
}

Bytes make_bitmap(int width, int height, const Rows& rows_top_down, const Palette& palette) {
    const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    Bytes bytes(1078);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_u32le(bytes, 2, std::uint32_t(1078 + stride * height));
    put_u32le(bytes, 10, 1078);
    put_u32le(bytes, 14, 40);
    put_u32le(bytes, 18, std::uint32_t(width));
    put_u32le(bytes, 22, std::uint32_t(height));
    put_u16le(bytes, 26, 1);
    put_u16le(bytes, 28, 8);
    put_u32le(bytes, 34, std::uint32_t(stride * height));
    put_u32le(bytes, 46, 256);
    for (std::size_t i = 0; i < 256; ++i)
        std::copy(palette[i].begin(), palette[i].end(), bytes.begin() + 54 + 4 * i);
    for (int r = height - 1; r >= 0; --r) {
        const Bytes& row = rows_top_down.at(std::size_t(r));
        EXPECT_EQ(row.size(), std::size_t(width));
        bytes.insert(bytes.end(), row.begin(), row.end());
        bytes.insert(bytes.end(), stride - row.size(), 0xEE);
    }
    return bytes;
}

Rows random_rows(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Rows rows(static_cast<std::size_t>(height), Bytes(static_cast<std::size_t>(width)));
    for (Bytes& row : rows)
        for (std::uint8_t& pixel : row)
            pixel = std::uint8_t(random());
    return rows;
}

Rows letter_f(int width, int height) {
    Rows rows(std::size_t(height), Bytes(std::size_t(width), std::uint8_t(1)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool stem = x == 0;
            const bool top_bar = y == 0;
            const bool middle_bar = y == height / 2 && x < (width + 1) / 2;
            if (stem || top_bar || middle_bar)
                rows[std::size_t(y)][std::size_t(x)] = std::uint8_t(200 + (x + y) % 50);
        }
    return rows;
}

std::uint16_t expected_word(const std::array<std::uint8_t, 4>& entry) {
    return std::uint16_t((entry[0] >> 3) << 10 | (entry[1] >> 3) << 5 | (entry[2] >> 3));
}

std::FILE* stream_of(const Bytes& bytes) {
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr)
        return nullptr;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

Bytes contents_of(std::FILE* stream) {
    std::fflush(stream);
    const long end = std::ftell(stream);
    Bytes bytes(end > 0 ? std::size_t(end) : 0);
    std::rewind(stream);
    if (!bytes.empty())
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
    return bytes;
}

BinaryImage read_binary_image(const Bytes& bytes) {
    BinaryImage image;
    if (bytes.size() < 516) {
        ADD_FAILURE() << "binary image of " << bytes.size() << " bytes has no whole head";
        return image;
    }
    auto word = [&](std::size_t at) { return std::uint16_t(bytes[at] << 8 | bytes[at + 1]); };
    image.width = word(0);
    image.height = word(2);
    for (std::size_t i = 0; i < 256; ++i)
        image.palette[i] = word(4 + 2 * i);
    image.pixels.assign(bytes.begin() + 516, bytes.end());
    const std::size_t width = std::int16_t(image.width) > 0 ? image.width : 0;
    const std::size_t height = std::int16_t(image.height) > 0 ? image.height : 0;
    EXPECT_EQ(image.pixels.size(), width * height) << "pixel bytes for " << width << " x " << height;
    return image;
}

Bytes flatten(const Rows& rows) {
    Bytes all;
    for (const Bytes& row : rows)
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

Bytes binary_image(int width, int height, const Rows& rows_top_down, const Palette& palette) {
    Bytes bytes = {std::uint8_t(width >> 8), std::uint8_t(width), std::uint8_t(height >> 8), std::uint8_t(height)};
    for (const auto& entry : palette) {
        const std::uint16_t word = expected_word(entry);
        bytes.push_back(std::uint8_t(word >> 8));
        bytes.push_back(std::uint8_t(word));
    }
    const Bytes pixels = flatten(rows_top_down);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

} // namespace fixture
