// tilvarex-view: shows what tilvarex converted. Reads a binary image file (.0) or a text listing
// (.BAS), told apart by their content, and writes a PNG (the default) or an 8-bit bitmap that
// tilvarex converts back.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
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
    "usage: tilvarex-view [--png | --bmp] [--scale N] [-o OUTPUT | --force] INPUT\n"
    "\n"
    "Reads INPUT, a binary image file (.0) or a text listing (.BAS) that tilvarex wrote, and\n"
    "writes the picture in the colours the target shows (each 5-bit channel widened to 8 bits).\n"
    "\n"
    "  --png        an RGB PNG (the default)\n"
    "  --bmp        an 8-bit bitmap that tilvarex converts back to the same .0\n"
    "  --scale N    each pixel becomes N x N pixels, N from 1 to 16\n"
    "  -o OUTPUT    where to write, replacing OUTPUT if it exists; its extension (.png, .bmp)\n"
    "               chooses the form; - writes to standard output\n"
    "  --force      replace the default output if it exists\n"
    "  --help       this text;  --version  the version\n"
    "\n"
    "Without -o the output is INPUT with its extension replaced by .png or .bmp, and an existing\n"
    "file of that name is never replaced unless --force is given. INPUT is never replaced.\n"
    "\n"
    "Exit status: 0 written, 1 a failure (said on standard error), 2 misuse.\n";

enum class Form { png, bmp };

struct Settings {
    Form form = Form::png;
    int scale = 1;
    bool force = false;
    bool named = false;      // -o was given: the output may be replaced
    bool toStandardOutput = false;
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

// The form a name's extension names (.png or .bmp, any case), if any.
std::optional<Form> form_of_name(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < last_component_start(name))
        return std::nullopt;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(c | 0x20);
    if (extension == "png")
        return Form::png;
    if (extension == "bmp")
        return Form::bmp;
    return std::nullopt;
}

// Reads the command line into settings. Returns nothing to go on with, or the status to end with
// (after --help, --version or misuse, whose texts it has printed).
std::optional<int> read_command_line(const std::vector<std::string>& args, Settings& s) {
    std::optional<std::string> output;
    std::optional<Form> asked;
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
            const Form form = a == "--bmp" ? Form::bmp : Form::png;
            if (asked && *asked != form)
                return misuse("--png and --bmp clash; give one");
            asked = form;
        } else if (a == "--force") {
            s.force = true;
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
    if (output && *output == "-") {
        s.toStandardOutput = true;
        s.form = asked.value_or(Form::png);
        s.output = "standard output";
        return std::nullopt;
    }
    const std::optional<Form> named = output ? form_of_name(*output) : std::nullopt;
    if (named && asked && *named != *asked)
        return misuse("-o " + *output + " names a " + (*named == Form::png ? "PNG" : "bitmap") + ", but " +
                      (*asked == Form::png ? "--png" : "--bmp") + " asks for a " +
                      (*asked == Form::png ? "PNG" : "bitmap"));
    s.form = named.value_or(asked.value_or(Form::png));
    s.named = output.has_value();
    s.output = output ? *output : default_output(s.input, s.form == Form::bmp ? ".bmp" : ".png");
    return std::nullopt;
}

// The whole file, in one piece sized by the file where it says its size, and which file it is, so
// that the output can never replace it. Nothing, or the status to end with.
std::optional<int> read_all(const std::string& name, std::string& bytes, FileIdentity& identity) {
    std::FILE* in = open_file(name, "rb");
    if (in == nullptr)
        return fail(name, "cannot be read: " + error_text(errno));
    identity = identity_of(in);
    try {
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
    } catch (const std::bad_alloc&) {
        std::fclose(in);
        return fail(name, "its " + std::to_string(bytes.size()) + " bytes and more do not fit in memory");
    }
    const int error = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (error != 0)
        return fail(name, "cannot be read: " + error_text(error));
    return std::nullopt;
}

// Reads the input as a binary image or a listing, whichever its length and content say it is.
// Nothing, or the status to end with (the failure said).
std::optional<int> read_picture(const Settings& s, view::IndexedPicture& picture, FileIdentity& identity) {
    std::string bytes;
    if (const std::optional<int> status = read_all(s.input, bytes, identity))
        return status;
    if (bytes.empty())
        return fail(s.input, "the file is empty");
    const view::InputKind kind = view::input_kind(bytes);
    const char* const not_ours = ", not a binary image or listing";
    switch (kind) {
    case view::InputKind::windows_bitmap:
        std::fprintf(stderr, "tilvarex-view: %s is a Windows bitmap%s\n", s.input.c_str(), not_ours);
        return 1;
    case view::InputKind::png:
        std::fprintf(stderr, "tilvarex-view: %s is a PNG picture%s\n", s.input.c_str(), not_ours);
        return 1;
    case view::InputKind::listing:
        if (const view::Problem problem = view::read_listing(bytes, picture))
            return fail(s.input, "as a listing: " + problem.what);
        return std::nullopt;
    case view::InputKind::binary_image:
    case view::InputKind::unknown:
        // Not text and of another length: what a binary image of its head would need says why.
        if (const view::Problem problem = view::read_binary_image(std::move(bytes), picture))
            return fail(s.input, "as a binary image: " + problem.what + "; and it is not text, so no listing");
        return std::nullopt;
    }
    return std::nullopt;
}

// Whether the chosen form can hold the picture. Nothing, or the status to end with.
std::optional<int> check_picture(const Settings& s, const view::IndexedPicture& picture) {
    if (picture.width < 0 || picture.height < 0)
        std::fprintf(stderr, "tilvarex-view: %s: %d x %d holds no pixels: the picture is empty\n", s.input.c_str(),
                     picture.width, picture.height);
    const bool empty = picture.width <= 0 || picture.height <= 0;
    if (s.form == Form::png && empty)
        return fail(s.input, "a PNG cannot hold a picture without pixels; --bmp writes one");
    if (s.form == Form::bmp && view::bmp_file_size(picture, s.scale) > view::kLargestBmp)
        return fail(s.input, "the scaled bitmap would be " + std::to_string(view::bmp_file_size(picture, s.scale)) +
                                 " bytes, more than the " + std::to_string(view::kLargestBmp) +
                                 " a bitmap's size fields hold; use a smaller --scale or a PNG");
    return std::nullopt;
}

bool write_form(std::FILE* out, const Settings& s, const view::IndexedPicture& picture) {
    return s.form == Form::bmp ? view::write_bmp(out, picture, s.scale) : view::write_png(out, picture, s.scale);
}

// Writes the picture in place of the output, which replaces an old one only once it is whole.
int write_picture(const Settings& s, const view::IndexedPicture& picture, const FileIdentity& input) {
    if (s.toStandardOutput) {
        std::FILE* out = binary_standard_output();
        if (!write_form(out, s, picture) || std::fflush(out) != 0)
            return fail(s.output, "cannot be written: " + error_text(errno));
        return 0;
    }
    if (!s.named && !s.force && name_exists(s.output)) {
        std::fprintf(stderr, "tilvarex-view: %s exists; use -o %s or --force to replace it\n", s.output.c_str(),
                     s.output.c_str());
        return 1;
    }
    AtomicFile out;
    switch (out.open(s.output, input)) {
    case AtomicFile::Opened::ok:
        break;
    case AtomicFile::Opened::cant_open:
        return fail(s.output, "cannot be created: " + out.reason());
    case AtomicFile::Opened::is_input:
        return fail(s.output, "is the input file; name another output with -o");
    }
    // Rows go out in large pieces.
    std::setvbuf(out.stream(), nullptr, _IOFBF, std::size_t(1) << 20);
    const bool written = write_form(out.stream(), s, picture);
    if (!out.finish(written))
        return fail(s.output, "cannot be written" + (out.reason().empty() ? "" : ": " + out.reason()));
    return 0;
}

int run(const std::vector<std::string>& args) {
    Settings settings;
    if (const std::optional<int> status = read_command_line(args, settings))
        return *status;
    try {
        view::IndexedPicture picture;
        FileIdentity input;
        if (const std::optional<int> status = read_picture(settings, picture, input))
            return *status;
        if (const std::optional<int> status = check_picture(settings, picture))
            return *status;
        return write_picture(settings, picture, input);
    } catch (const std::bad_alloc&) {
        // The output, if one was begun, is gone by now: its temporary file removed as it closed.
        return fail(settings.input, "memory ran out for one of the program's own allocations");
    }
}

} // namespace

int main(int argc, char** argv) {
    tilvarex::prepare_process();
    const int status = run(tilvarex::program_arguments(argc, argv));
    std::fflush(stdout);
    return status;
}
