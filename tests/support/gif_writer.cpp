/*
 * Builds GIF files in memory through giflib's encoder. The write callback appends each chunk to
 * the Bytes vector given as user data. Map turns a colour list into a giflib colour map that it
 * frees when it leaves scope. gif_file writes the screen descriptor, then for each frame an
 * optional graphic control block, the image descriptor and the rows.
 */
#include "support/gif_writer.h"

#include <stdexcept>

#include <gif_lib.h>

namespace fixture {
namespace {

extern "C" int write_gif_bytes(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    // Returning size tells giflib the whole chunk was taken.
    return size;
}

struct Map {
    ColorMapObject* map = nullptr;
    explicit Map(const std::vector<Colour>& colours) {
        // An empty list leaves map null, meaning no colour table.
        if (colours.empty())
            return;
        std::vector<GifColorType> entries;
        for (const Colour& c : colours)
            entries.push_back({c.red, c.green, c.blue});
        map = GifMakeMapObject(int(entries.size()), entries.data());
        if (map == nullptr)
            throw std::runtime_error("a colour table of other than a power of two entries");
    }
    ~Map() { GifFreeMapObject(map); }
};

} // namespace

std::vector<Colour> gif_table(int count, unsigned seed) {
    std::vector<Colour> table;
    unsigned v = seed;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step gives red and blue, while green is the index itself, so every
        // entry differs.
        v = v * 1103515245u + 12345u;
        table.push_back({std::uint8_t(v >> 8), std::uint8_t(i), std::uint8_t(v >> 16)});
    }
    return table;
}

Bytes gif_file(const GifImage& image) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_gif_bytes, &error);
    if (gif == nullptr)
        throw std::runtime_error("EGifOpen failed");
    EGifSetGifVersion(gif, true);
    const Map global(image.global);
    bool ok = EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, image.background, global.map) == GIF_OK;
    for (const GifFrame& frame : image.frames) {
        if (frame.transparent >= 0) {
            // Flag byte 1 sets only the transparency bit, the delay is zero, and the last byte is
            // the transparent index.
            const GifByteType control[4] = {1, 0, 0, GifByteType(frame.transparent)};
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
        }
        const Map local(frame.local);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                    local.map) == GIF_OK;
        std::vector<int> order;
        if (frame.interlaced) {
            // Interlaced rows go out in the four pass orders: every 8th row from 0, every 8th from
            // 4, every 4th from 2, then every 2nd from 1. For height 5 that is 0, 4, 2, 1, 3.
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < frame.height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                order.push_back(y);
        }
        for (const int y : order) {
            Bytes row = frame.rows.at(std::size_t(y));
            ok = ok && EGifPutLine(gif, row.data(), frame.width) == GIF_OK;
        }
    }
    // The file is closed even after a failed step, and only then is the failure thrown.
    EGifCloseFile(gif, &error);
    if (!ok)
        throw std::runtime_error("giflib's encoder failed");
    return out;
}

} // namespace fixture
