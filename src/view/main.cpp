// tilvarex-view: shows what tilvarex converted. Reads a binary image file (.0) or a text listing
// (.BAS), told apart by their content, and writes a PNG (the default) or an 8-bit bitmap that
// tilvarex converts back.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/system.h"
#include "view/view.h"

#ifndef TILVAREX_VERSION
#error "TILVAREX_VERSION comes from the build (the CMake project's version)"
#endif

namespace {

using namespace tilvarex;

constexpr const char* kUsage =
    "usage: tilvarex-view [--png | --bmp] [--scale N] [-o OUTPUT] INPUT\n"
    "\n"
    "Reads INPUT, a binary image file (.0) or a text listing (.BAS) that tilvarex wrote, and\n"
    "writes the picture in the colours the target shows (each 5-bit channel widened to 8 bits).\n"
    "\n"
    "  --png        an RGB PNG (the default)\n"
    "  --bmp        an 8-bit bitmap that tilvarex converts back to the same .0\n"
    "  --scale N    each pixel becomes N x N pixels, N from 1 to 16\n"
    "  -o OUTPUT    where to write; without it, INPUT with its extension replaced by .png or .bmp\n"
    "  --help       this text;  --version  the version\n"
    "\n"
    "Exit status: 0 written, 1 a failure (said on standard error), 2 misuse.\n";

struct Settings {
    bool bmp = false;
    int scale = 1;
    std::string input, output;
};

int fail(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "tilvarex-view: %s: %s\n", name.c_str(), what.c_str());
    return 1;
}

int misuse(const std::string& what) {
    std::fprintf(stderr, "tilvarex-view: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// INPUT with the extension replaced: the last "." of the last path component, if any.
std::string default_output(const std::string& input, const char* extension) {
    const std::size_t from = last_component_start(input);
    const std::size_t dot = input.rfind('.');
    const std::string stem = dot != std::string::npos && dot > from ? input.substr(0, dot) : input;
    return stem + extension;
}

// Reads the command line into settings. Returns nothing to go on with, or the status to end with
// (after --help, --version or misuse, whose texts it has printed).
std::optional<int> read_command_line(const std::vector<std::string>& args, Settings& s) {
    std::optional<std::string> output;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("tilvarex-view " TILVAREX_VERSION);
            return 0;
        }
        if (a == "--png" || a == "--bmp") {
            s.bmp = a == "--bmp";
        } else if (a == "--scale" || a == "-o") {
            if (i + 1 >= args.size())
                return misuse(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "-o") {
                output = value;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 16)
                return misuse("--scale takes a whole number from 1 to 16, not '" + value + "'");
            s.scale = int(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return misuse("unknown option " + a);
        } else if (s.input.empty()) {
            s.input = a;
        } else {
            return misuse("one INPUT only; '" + a + "' is a second");
        }
    }
    if (s.input.empty())
        return misuse("no INPUT");
    s.output = output ? *output : default_output(s.input, s.bmp ? ".bmp" : ".png");
    return std::nullopt;
}

// The whole file, in one piece sized by the file where it says its size, and which file it is, so
// that the output can never replace it.
bool read_all(const std::string& name, std::string& bytes, FileIdentity& identity) {
    std::FILE* in = open_file(name, "rb");
    if (in == nullptr)
        return false;
    identity = identity_of(in);
    if (std::fseek(in, 0, SEEK_END) == 0) {
        const long size = std::ftell(in);
        std::rewind(in);
        if (size > 0) {
            bytes.resize(std::size_t(size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        }
    }
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

// Reads the input as a listing or a binary image, whichever it is. Nothing, or the status to end
// with (the failure said).
std::optional<int> read_picture(const Settings& s, view::IndexedPicture& picture, FileIdentity& identity) {
    std::string bytes;
    if (!read_all(s.input, bytes, identity))
        return fail(s.input, "cannot be read");
    if (bytes.empty())
        return fail(s.input, "the file is empty");
    const bool listing = view::looks_like_listing(bytes);
    if (const view::Problem problem =
            listing ? view::read_listing(bytes, picture) : view::read_binary_image(std::move(bytes), picture))
        return fail(s.input, (listing ? "as a listing: " : "as a binary image: ") + problem.what);
    return std::nullopt;
}

// Whether the chosen form can hold the picture. Nothing, or the status to end with.
std::optional<int> check_picture(const Settings& s, const view::IndexedPicture& picture) {
    if (picture.width < 0 || picture.height < 0)
        std::fprintf(stderr, "tilvarex-view: %s: %d x %d holds no pixels: the picture is empty\n", s.input.c_str(),
                     picture.width, picture.height);
    const bool empty = picture.width <= 0 || picture.height <= 0;
    if (!s.bmp && empty)
        return fail(s.input, "a PNG cannot hold a picture without pixels; --bmp writes one");
    if (!s.bmp && std::uint64_t(picture.width) * picture.height * std::uint64_t(s.scale * s.scale) * 3 > (1ull << 31))
        return fail(s.input, "the scaled picture is too large for a PNG here; use a smaller --scale or --bmp");
    return std::nullopt;
}

// Writes the picture in place of the output, which replaces an old one only once it is whole.
int write_picture(const Settings& s, const view::IndexedPicture& picture, const FileIdentity& input) {
    Output out;
    switch (out.open(s.output, input)) {
    case Output::Opened::ok:
        break;
    case Output::Opened::cant_open:
        return fail(s.output, "cannot be created");
    case Output::Opened::is_input:
        return fail(s.output, "is the input file; name another output with -o");
    }
    // Rows go out in large pieces.
    std::setvbuf(out.stream(), nullptr, _IOFBF, std::size_t(1) << 20);
    const bool written = s.bmp ? view::write_bmp(out.stream(), picture, s.scale)
                               : view::write_png(out.stream(), picture, s.scale);
    if (!out.finish(written))
        return fail(s.output, "cannot be written");
    return 0;
}

int run(const std::vector<std::string>& args) {
    Settings settings;
    if (const std::optional<int> status = read_command_line(args, settings))
        return *status;
    view::IndexedPicture picture;
    FileIdentity input;
    if (const std::optional<int> status = read_picture(settings, picture, input))
        return *status;
    if (const std::optional<int> status = check_picture(settings, picture))
        return *status;
    return write_picture(settings, picture, input);
}

} // namespace

int main(int argc, char** argv) {
    tilvarex::prepare_process();
    const int status = run(tilvarex::program_arguments(argc, argv));
    std::fflush(stdout);
    return status;
}
