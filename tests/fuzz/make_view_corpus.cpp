// Writes the seed corpus of the view fuzzer: real outputs of tilvarex, made in-process from
// pictures of assorted sizes, as binary images and as listings, numbered or not, LF and CRLF.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "front/front.h"
#include "support/bitmap_writer.h"
#include "support/forms.h"

namespace {

std::string convert(const fixture::Bytes& bitmap, const char* option) {
    std::vector<const char*> argv = {"tilvarex"};
    if (option != nullptr)
        argv.push_back(option);
    argv.push_back("pic");
    auto settings = tilvarex::read_command_line(int(argv.size()), argv.data());
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(bitmap.data()), bitmap.size(), "rb");
    tilvarex::Picture picture;
    tilvarex::load_picture(in, picture);
    std::fclose(in);
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    fixture::write_output(out, picture, *settings);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_view_corpus DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {17, 3}, {0, 4}, {40, 1}}) {
        const fixture::Bytes bitmap = fixture::make_bitmap(w, h, fixture::random_rows(w, h, unsigned(w + h)));
        for (const char* option : {static_cast<const char*>(nullptr), "-t", "-t100", "-t32760"}) {
            std::string out = convert(bitmap, option);
            std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary) << out;
            if (option != nullptr) {
                // As editors save them: CR LF, CR alone, a byte-order mark before it.
                std::string crlf, cr;
                for (const char c : out) {
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                    cr += c == '\n' ? '\r' : c;
                }
                std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary) << crlf;
                std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary) << cr;
                std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary) << "\xEF\xBB\xBF" + out;
                // A title that claims the largest picture over a few pixels: memory must follow the
                // text, not the title.
                const std::size_t title = out.find("TEXTURE DATA (");
                if (title != std::string::npos) {
                    std::string claims = out;
                    claims.replace(title, out.find(')', title) - title + 1, "TEXTURE DATA (32767*32767 BYTES)");
                    std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary) << claims;
                }
            }
        }
    }
    return 0;
}
