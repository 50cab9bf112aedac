/*
 * Gives the tests temporary streams filled from bytes or drained back into bytes. It also parses
 * the binary image form so that results can be checked by reading them back: a big-endian 16-bit
 * width and height, 256 big-endian palette words, then one byte per pixel.
 */
#include "support/bitmap_fixture.h"

#include <gtest/gtest.h>


namespace fixture {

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
    // The forms write past the stream's buffer, so its own idea of its position may be stale.
    std::fflush(stream);
    std::fseek(stream, 0, SEEK_END);
    const long end = std::ftell(stream);
    // A failed ftell (-1) or an empty stream gives an empty result rather than a huge size, and
    // fread's returned count trims the vector if fewer bytes come back.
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
    // Words are big-endian, the high byte first. The head is 4 bytes plus 256 two-byte palette
    // words, so pixels begin at 516.
    auto word = [&](std::size_t at) { return std::uint16_t(bytes[at] << 8 | bytes[at + 1]); };
    image.width = word(0);
    image.height = word(2);
    for (std::size_t i = 0; i < 256; ++i)
        image.palette[i] = word(4 + 2 * i);
    image.pixels.assign(bytes.begin() + 516, bytes.end());
    // Width and height are taken as signed 16-bit values, and zero or negative ones expect no
    // pixels. So 0x8000 expects 0 pixel bytes, while 5 x 3 expects 15.
    const std::size_t width = std::int16_t(image.width) > 0 ? image.width : 0;
    const std::size_t height = std::int16_t(image.height) > 0 ? image.height : 0;
    EXPECT_EQ(image.pixels.size(), width * height) << "pixel bytes for " << width << " x " << height;
    return image;
}

} // namespace fixture
