// The decode-only limit for GIF input: reads the first image of a GIF with giflib, line by line
// into one row, as tilvarex asks giflib for it, and writes nothing. What a conversion costs above
// this is its own work.
//
//   gif_decode IN.gif

#include <cstdio>
#include <vector>

#include <gif_lib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gif_decode IN.gif\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (gif == nullptr)
        return 1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    int status = 1;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK)
                break;
            while (block != nullptr && DGifGetExtensionNext(gif, &block) == GIF_OK) {
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK)
            break;
        std::vector<GifPixelType> row(std::size_t(gif->Image.Width));
        status = 0;
        for (int y = 0; y < gif->Image.Height && status == 0; ++y)
            status = DGifGetLine(gif, row.data(), gif->Image.Width) == GIF_OK ? 0 : 1;
        break;
    }
    DGifCloseFile(gif, &error);
    return status;
}
