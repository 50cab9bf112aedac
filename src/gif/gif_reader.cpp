#include "gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "picture/byte_source.h"

namespace tilvarex {
namespace {

constexpr std::uint32_t kLargest = 32767;

// What giflib reads from, and what the reading found: where the file ended, and the last byte
// read alone (the minimum code size, which giflib reads last before an image's data).
struct Reading {
    ByteSource source;
    bool ended = false;
    int lastByte = -1;
};

extern "C" int read_gif_bytes(GifFileType* gif, GifByteType* to, int n) {
    auto* r = static_cast<Reading*>(gif->UserData);
    const std::size_t wanted = n > 0 ? std::size_t(n) : 0;
    const std::size_t got = r->source.read(to, wanted);
    if (got < wanted)
        r->ended = !r->source.failed();
    r->lastByte = wanted == 1 && got == 1 ? to[0] : -1;
    return int(got);
}

struct CloseGif {
    void operator()(GifFileType* gif) const noexcept {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// The interlaced row order: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
std::vector<std::uint32_t> interlaced_rows(std::uint32_t height) {
    std::vector<std::uint32_t> order;
    order.reserve(height);
    for (const auto& [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
        for (std::uint32_t y = start; y < height; y += step)
            order.push_back(y);
    return order;
}

// One GIF being read: giflib's state, the first image's place on the picture, and (for an
// interlaced image) its rows, decoded whole in their true order. It stays at one address (giflib
// holds a pointer to `reading_`), and it outlives load_gif() when the rows are decoded as they
// are written.
class GifDecoder final : public RowSource {
public:
    GifDecoder(std::FILE* in, const Lead& lead) : lead_(lead), reading_{ByteSource(in, lead_.bytes.data(), lead_.size)} {}
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    ReadStatus read(Picture& picture, ReadFacts& facts, const LoadOptions& options, std::unique_ptr<GifDecoder>& self);
    ReadStatus fill(std::uint8_t* rows, std::size_t count, std::size_t stride) override;
    void add_facts(ReadFacts& facts) const override { facts.frames = frames_; }

private:
    // Why giflib stopped: the file ended (truncated), could not be read, had no memory, or its
    // data is wrong.
    ReadStatus fault() const {
        if (gif_ && gif_->Error == D_GIF_ERR_NOT_ENOUGH_MEM)
            return ReadStatus::out_of_memory;
        if (reading_.source.failed())
            return ReadStatus::read_error;
        return reading_.ended ? ReadStatus::truncated : ReadStatus::data_corrupt;
    }
    // Decodes the image's next stored row into `line`.
    bool next_line(std::uint8_t* line) { return DGifGetLine(gif_.get(), line, int(image_.width)) == GIF_OK; }
    // Counts the images after the first, passing over their data; a fault ends the count.
    void count_frames();

    struct Place {
        std::uint32_t left = 0, top = 0, width = 0, height = 0;
    };

    Lead lead_;  // the bytes read before giflib started
    Reading reading_;
    std::unique_ptr<GifFileType, CloseGif> gif_;
    Place image_;
    std::uint32_t width_ = 0, height_ = 0;  // the picture's
    std::uint8_t background_ = 0;
    std::vector<std::uint8_t> interlaced_;  // an interlaced image, top row first
    std::uint32_t done_ = 0;                // picture rows handed out
    std::uint64_t frames_ = 1;
};

void GifDecoder::count_frames() {
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
        if (DGifGetRecordType(gif_.get(), &type) != GIF_OK)
            return;
        GifByteType* block = nullptr;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            int codeSize = 0;
            if (DGifGetImageDesc(gif_.get()) != GIF_OK || DGifGetCode(gif_.get(), &codeSize, &block) != GIF_OK)
                return;
            ++frames_;
            while (block != nullptr)
                if (DGifGetCodeNext(gif_.get(), &block) != GIF_OK)
                    return;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            if (DGifGetExtension(gif_.get(), &code, &block) != GIF_OK)
                return;
            while (block != nullptr)
                if (DGifGetExtensionNext(gif_.get(), &block) != GIF_OK)
                    return;
        }
    }
}

ReadStatus GifDecoder::fill(std::uint8_t* rows, std::size_t count, std::size_t stride) {
    for (std::size_t i = 0; i < count; ++i, ++done_) {
        std::uint8_t* row = rows + i * stride;
        const bool drawn = done_ >= image_.top && done_ - image_.top < image_.height;
        if (!drawn) {
            std::memset(row, background_, width_);
            continue;
        }
        // The image's row, with the background either side of it.
        std::memset(row, background_, image_.left);
        std::uint8_t* at = row + image_.left;
        if (!interlaced_.empty())
            std::memcpy(at, interlaced_.data() + std::size_t(done_ - image_.top) * image_.width, image_.width);
        else if (!next_line(at))
            return fault();
        std::memset(at + image_.width, background_, width_ - image_.left - image_.width);
    }
    if (done_ == height_)
        count_frames();
    return ReadStatus::ok;
}

ReadStatus GifDecoder::read(Picture& picture, ReadFacts& facts, const LoadOptions& options,
                            std::unique_ptr<GifDecoder>& self) {
    int error = 0;
    gif_.reset(DGifOpen(&reading_, read_gif_bytes, &error));
    if (!gif_)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? ReadStatus::out_of_memory
               : reading_.source.failed()        ? ReadStatus::read_error
               : reading_.ended                  ? ReadStatus::truncated
                                                 : ReadStatus::data_corrupt;
    facts.gif = true;
    facts.depth = 8;
    facts.screenWidth = std::uint32_t(gif_->SWidth);
    facts.screenHeight = std::uint32_t(gif_->SHeight);
    // Up to the first image: extensions (a graphic control block among them) are passed over.
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    for (;;) {
        if (DGifGetRecordType(gif_.get(), &type) != GIF_OK)
            return fault();
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type == TERMINATE_RECORD_TYPE)
            return ReadStatus::data_corrupt;  // no image at all
        if (type != EXTENSION_RECORD_TYPE)
            return ReadStatus::data_corrupt;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &block) != GIF_OK)
            return fault();
        while (block != nullptr)
            if (DGifGetExtensionNext(gif_.get(), &block) != GIF_OK)
                return fault();
    }
    if (DGifGetImageDesc(gif_.get()) != GIF_OK)
        return fault();
    const int codeSize = reading_.lastByte;  // the byte giflib read last, before the image's data
    const GifImageDesc& desc = gif_->Image;
    image_ = {std::uint32_t(desc.Left), std::uint32_t(desc.Top), std::uint32_t(desc.Width),
              std::uint32_t(desc.Height)};
    facts.imageLeft = image_.left;
    facts.imageTop = image_.top;
    facts.imageWidth = image_.width;
    facts.imageHeight = image_.height;
    width_ = std::max(facts.screenWidth, image_.left + image_.width);
    height_ = std::max(facts.screenHeight, image_.top + image_.height);
    if (image_.width == 0 || image_.height == 0 || width_ > kLargest || height_ > kLargest)
        return ReadStatus::size_out_of_range;
    const ColorMapObject* table = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (table == nullptr || codeSize < 2 || codeSize > 8)
        return ReadStatus::data_corrupt;
    for (int i = 0; i < table->ColorCount && i < 256; ++i)
        picture.palette[std::size_t(i)] = {table->Colors[i].Blue, table->Colors[i].Green, table->Colors[i].Red};
    background_ = std::uint8_t(gif_->SBackGroundColor);
    facts.background = background_;
    facts.paletteEntries = std::size_t(std::clamp(table->ColorCount, 0, 256));
    picture.geometry = geometry_of(std::int16_t(width_), std::int16_t(height_));

    if (desc.Interlace) {
        // Stored rows 0, 8, 16, ..., then the other passes: decoded whole, then handed out in order.
        const std::size_t size = std::size_t(image_.width) * image_.height;
        try {
            interlaced_.resize(size);
        } catch (const std::bad_alloc&) {
            facts.bytesAsked = size;
            return ReadStatus::out_of_memory;
        }
        for (const std::uint32_t y : interlaced_rows(image_.height))
            if (!next_line(interlaced_.data() + std::size_t(y) * image_.width))
                return fault();
    }
    if (options.windowBytes > 0) {
        const std::size_t rowsPerWindow = std::clamp<std::size_t>(options.windowBytes / width_, 1, height_);
        if (!allocate_block(picture.block, rowsPerWindow * width_, false, facts.bytesAsked))
            return ReadStatus::out_of_memory;
        picture.rows = DecodedRows{std::move(self), width_, rowsPerWindow};
        return ReadStatus::ok;
    }
    if (!allocate_block(picture.block, std::size_t(width_) * height_, false, facts.bytesAsked))
        return ReadStatus::out_of_memory;
    if (const ReadStatus status = fill(picture.block.data.get(), height_, width_); status != ReadStatus::ok)
        return status;
    add_facts(facts);
    picture.rows = MemoryRows{picture.block.data.get(), std::ptrdiff_t(width_)};
    return ReadStatus::ok;
}

} // namespace

bool is_gif(const Lead& lead) {
    return lead.size >= 6 && (std::memcmp(lead.bytes.data(), "GIF87a", 6) == 0 ||
                              std::memcmp(lead.bytes.data(), "GIF89a", 6) == 0);
}

ReadStatus load_gif(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts, const LoadOptions& options) {
    try {
        auto decoder = std::make_unique<GifDecoder>(in, lead);
        GifDecoder& reading = *decoder;
        return reading.read(picture, facts, options, decoder);
    } catch (const std::bad_alloc&) {
        facts.bytesAsked = sizeof(GifDecoder);
        return ReadStatus::out_of_memory;
    }
}

} // namespace tilvarex
