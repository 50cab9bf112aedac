// tilvarex-view: shows what tilvarex converted. Reads a binary image file (.0) or a text listing
// (.BAS), told apart by their content, and writes a PNG (the default) or an 8-bit bitmap that
// tilvarex converts back.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/system.h"
#include "view/messages.h"
#include "view/source.h"
#include "view/view.h"

#ifndef TILVAREX_VERSION
#error "TILVAREX_VERSION comes from the build (the CMake project's version)"
#endif

namespace {

using namespace tilvarex;

enum class Form { png, bmp, term };

struct Settings {
    Form form = Form::png;
    int scale = 1;
    int step = 1;            // --term: every step-th pixel shown
    bool force = false;
    bool named = false;      // -o was given: the output may be replaced
    bool toStandardOutput = false;
    std::string input, output;
};

// One line on standard error; a failure's status.
int say(const std::string& what) {
    write_line(stderr, "tilvarex-view", what);
    return 1;
}

int fail(const std::string& name, const std::string& what) { return say(name + ": " + what); }

int misuse(const std::string& what) {
    write_line(stderr, "tilvarex-view", what);
    std::fwrite(view::kUsage.data(), 1, view::kUsage.size(), stderr);
    return 2;
}

// The whole INPUT name with the picture's extension after it (title.0 gives title.0.png), so that
// a preview never takes the name of the picture it was converted from.
std::string default_output(const std::string& input, const char* extension) { return input + extension; }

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
            std::fwrite(view::kUsage.data(), 1, view::kUsage.size(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("tilvarex-view " TILVAREX_VERSION);
            return 0;
        }
        if (a == "--png" || a == "--bmp" || a == "--term") {
            const Form form = a == "--bmp" ? Form::bmp : a == "--term" ? Form::term : Form::png;
            if (asked && *asked != form)
                return misuse(view::forms_clash());
            asked = form;
        } else if (a == "--force") {
            s.force = true;
        } else if (a == "--scale" || a == "-o") {
            if (i + 1 >= args.size())
                return misuse(view::needs_value(a));
            const std::string& value = args[++i];
            if (a == "-o") {
                output = value;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 16)
                return misuse(view::scale_out_of_range(value));
            s.scale = int(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return misuse(view::unknown_option(a));
        } else if (s.input.empty()) {
            s.input = a;
        } else {
            return misuse(view::second_input(a));
        }
    }
    if (s.input.empty())
        return misuse(view::no_input());
    // The terminal view goes to standard output unless -o names a file.
    if ((output && *output == "-") || (!output && asked == Form::term)) {
        s.toStandardOutput = true;
        s.form = asked.value_or(Form::png);
        s.output = "standard output";
        if (s.form != Form::term && standard_output_is_terminal())
            return misuse(view::picture_onto_terminal());
        return std::nullopt;
    }
    std::optional<Form> named = output ? form_of_name(*output) : std::nullopt;
    if (named && asked && *asked != Form::term && *named != *asked)
        return misuse(view::output_name_clash(*output, *named == Form::png, *asked == Form::png));
    if (asked == Form::term)
        named.reset();  // the terminal's bytes, whatever the name
    s.form = named.value_or(asked.value_or(Form::png));
    s.named = output.has_value();
    s.output = output ? *output : default_output(s.input, s.form == Form::bmp ? ".bmp" : ".png");
    return std::nullopt;
}

// The whole file, read through `in`. It is read no further than a form can reach: never past the
// largest file either form can be, and, once a byte shows that it is not text (so no listing),
// never past the length its head gives a binary image. Nothing, or the status to end with.
std::optional<int> read_all(std::FILE* in, const std::string& name, std::string& bytes, bool& stopped) {
    constexpr std::uint64_t kLargest = std::max(kLargestBinaryImage, kLargestListing);
    std::optional<int> refused;
    try {
        // The file's size, where it says it, is only a hint for the first allocation.
        if (const FileState state = state_of(in); state.known && state.size > 0)
            bytes.reserve(std::size_t(std::min<std::uint64_t>(state.size, kLargest + 1)));
        bool text = true;
        std::vector<char> buffer(std::size_t(1) << 16);
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
            const std::size_t before = bytes.size();
            bytes.append(buffer.data(), got);
            text = text && is_text(std::string_view(bytes).substr(before), before == 0);
            if (bytes.size() > kLargest) {
                refused = fail(name, view::longer_than_any_form(kLargest));
                break;
            }
            if (!text && bytes.size() >= kBinaryHeadSize && bytes.size() > binary_image_length(bytes)) {
                stopped = true;  // neither form: the caller says what it is
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return fail(name, view::does_not_fit(bytes.size()));
    }
    if (refused)
        return refused;
    if (std::ferror(in))
        return fail(name, view::cannot_be_read(error_text(errno != 0 ? errno : EIO)));
    return std::nullopt;
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The input: its file, which file it is (so that the output can never replace it), and the
// picture's rows, read from the file as they are written, or from the whole file in memory.
struct Input {
    std::unique_ptr<std::FILE, CloseFile> file;
    FileIdentity identity;
    FileState state;          // known while the rows are read from the file
    IndexedPicture whole;
    std::unique_ptr<view::Rows> rows;
};

// Reads the input as a listing or a binary image, whichever a reading of it finds: a regular file
// of either form a window at a time, anything else whole. Nothing, or the status to end with (the
// failure said).
std::optional<int> read_picture(const Settings& s, Input& input) {
    input.file.reset(open_file(s.input, "rb"));
    if (!input.file)
        return fail(s.input, view::cannot_be_read(error_text(errno)));
    std::FILE* in = input.file.get();
    input.identity = identity_of(in);
    if (const FileState state = state_of(in); state.known && state.size > 0) {
        if ((input.rows = view::open_rows(in, state.size))) {
            input.state = state;
            return std::nullopt;
        }
    }
    std::string bytes;
    bool stopped = false;
    if (const std::optional<int> status = read_all(in, s.input, bytes, stopped))
        return status;
    input.file.reset();
    if (bytes.empty())
        return fail(s.input, view::empty_file());
    const bool bitmap = bytes.starts_with("BM"), png = bytes.starts_with("\x89PNG\r\n\x1a\n");
    if ((bitmap || png) && stopped)
        return say(view::foreign_picture(s.input, png));
    if (stopped)
        return fail(s.input, view::too_long_for_binary(bytes.substr(0, 4)));
    Problem problem;
    if (read_form(std::move(bytes), input.whole, problem) != FormKind::neither) {
        input.rows = std::make_unique<view::PictureRows>(input.whole);
        return std::nullopt;
    }
    if (bitmap || png)
        return say(view::foreign_picture(s.input, png));
    return fail(s.input, problem.what);
}

// Whether the chosen form can hold the picture. Nothing, or the status to end with.
std::optional<int> check_picture(const Settings& s, const view::Rows& picture) {
    const int width = picture.width(), height = picture.height();
    const bool negative = width < 0 || height < 0;
    if (negative && s.form == Form::bmp)
        return say(view::negative_for_bitmap(s.input, width < 0));
    if (negative)
        say(s.input + ": " + view::no_pixels(width, height));
    const bool empty = width <= 0 || height <= 0;
    if (s.form == Form::png && empty)
        return fail(s.input, view::png_without_pixels(negative));
    if (s.form == Form::term)
        return std::nullopt;  // an empty picture shows as nothing
    if (s.form == Form::bmp && view::bmp_file_size(width, height, s.scale) > view::kLargestBmp)
        return fail(s.input, view::bitmap_too_large(view::bmp_file_size(width, height, s.scale), view::kLargestBmp));
    return std::nullopt;
}

// The terminal's width: its own, else COLUMNS, else 80.
int columns() {
    if (const int own = standard_output_is_terminal() ? terminal_columns() : 0; own > 0)
        return own;
    const char* variable = std::getenv("COLUMNS");
    char* end = nullptr;
    const long value = variable != nullptr ? std::strtol(variable, &end, 10) : 0;
    return value > 0 && value < 100000 && end != variable && *end == '\0' ? int(value) : 80;
}

bool write_form(std::FILE* out, const Settings& s, view::Rows& rows) {
    switch (s.form) {
    case Form::bmp:
        return view::write_bmp(out, rows, s.scale);
    case Form::png:
        return view::write_png(out, rows, s.scale);
    case Form::term:
        return view::write_term(out, rows, s.scale, s.step);
    }
    return false;
}

// Why the writing failed, or nothing when the picture went out as it was read: the input could
// not be read on, or changed while it was read.
std::optional<int> input_failed(const Settings& s, const Input& input) {
    if (const std::string failure = input.rows->failure(); !failure.empty())
        return fail(s.input, view::cannot_be_read(failure));
    if (input.state.known && !(state_of(input.file.get()) == input.state))
        return fail(s.input, view::cannot_be_read("the file changed while it was read"));
    return std::nullopt;
}

// Writes the picture in place of the output, which replaces an old one only once it is whole.
int write_picture(const Settings& s, Input& input) {
    if (s.toStandardOutput) {
        std::string reason;
        if (s.form == Form::term && !prepare_colour_terminal(reason))
            return fail(s.output, view::no_colour_terminal(reason));
        std::FILE* out = binary_standard_output();
        errno = 0;
        const bool written = write_form(out, s, *input.rows);
        const int error = errno;
        if (const std::optional<int> status = input_failed(s, input))
            return *status;
        if (!written || std::fflush(out) != 0)
            return fail(s.output, view::cannot_be_written(error_text(error != 0 ? error : errno != 0 ? errno : EIO)));
        return 0;
    }
    if (!s.named && !s.force && name_exists(s.output)) {
        return say(view::exists_already(s.output));
    }
    AtomicFile out;
    switch (out.open(s.output, input.identity)) {
    case AtomicFile::Opened::ok:
        break;
    case AtomicFile::Opened::cant_open:
        return fail(s.output, view::cannot_be_created(out.reason()));
    case AtomicFile::Opened::belongs_to_another:
        return say(view::belongs_to_another(s.output));
    case AtomicFile::Opened::is_input:
        return fail(s.output, view::output_is_input());
    }
    // Rows go out in large pieces.
    std::setvbuf(out.stream(), nullptr, _IOFBF, std::size_t(1) << 20);
    errno = 0;
    const bool written = write_form(out.stream(), s, *input.rows);
    // A write that failed says why where it failed; the flush, the close and the rename in finish().
    const int error = written ? 0 : errno != 0 ? errno : EIO;
    if (const std::optional<int> status = input_failed(s, input)) {
        out.finish(false);
        return *status;
    }
    if (!out.finish(written))
        return fail(s.output, view::cannot_be_written(error != 0 ? error_text(error) : out.reason()));
    return 0;
}

int run(const std::vector<std::string>& args) {
    Settings settings;
    if (const std::optional<int> status = read_command_line(args, settings))
        return *status;
    try {
        Input input;
        if (const std::optional<int> status = read_picture(settings, input))
            return *status;
        if (const std::optional<int> status = check_picture(settings, *input.rows))
            return *status;
        if (settings.form == Form::term) {
            const int shown = columns();
            settings.step = view::term_step(input.rows->width(), settings.scale, shown);
            if (settings.step > 1)
                say(settings.input + ": " + view::shown_every(input.rows->width(), shown, settings.step));
        }
        return write_picture(settings, input);
    } catch (const std::bad_alloc&) {
        // The output, if one was begun, is gone by now: its temporary file removed as it closed.
        return fail(settings.input, view::own_memory());
    }
}

} // namespace

int main(int argc, char** argv) {
    tilvarex::prepare_process();
    const int status = run(tilvarex::program_arguments(argc, argv));
    std::fflush(stdout);
    return status;
}
