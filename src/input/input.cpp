#include "input/input.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "bitmap/bitmap.h"
#include "gif/gif_reader.h"
#include "png/png_reader.h"
#include "system/system.h"

namespace tilvarex {
namespace {

bool anything(const Lead&) { return true; }

// Every reader, in the order their signatures are tried (the one that takes anything last) and
// their names are looked up. `claims` is true only for a file that surely is the reader's: such a
// file is read under the name typed, whatever its extension; `recognises` is what chooses the
// reader (the bitmap reader takes whatever no other does, in its fixed layout).
struct Reader {
    std::array<std::string_view, 2> extensions;
    bool (*claims)(const Lead& lead);
    bool (*recognises)(const Lead& lead);
    ReadStatus (*load)(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts,
                       const LoadOptions& options);
};
constexpr Reader kReaders[] = {
    {{"png", "PNG"}, is_png, is_png, load_png},
    {{"gif", "GIF"}, is_gif, is_gif, load_gif},
    {{"bmp", "BMP"}, is_described_bitmap, anything, load_bitmap},
};
// The order of the names to try: the bitmap names first, as they always came, then PNG, then GIF.
constexpr std::size_t kNameOrder[] = {2, 0, 1};

// Pictures that no reader reads, by their signatures, so that a refusal can say what they are.
struct Foreign {
    const char* name;
    std::size_t at;
    std::string_view signature;
};
constexpr Foreign kForeign[] = {
    {"JPEG", 0, "\xFF\xD8\xFF"},
    {"WebP", 8, "WEBP"},
    {"TIFF", 0, std::string_view("II*\0", 4)},
    {"TIFF", 0, std::string_view("MM\0*", 4)},
    {"QOI", 0, "qoif"},
    {"PSD", 0, "8BPS"},
    {"ICO", 0, std::string_view("\0\0\1\0", 4)},
};

Lead lead_of(const FileHead& head) {
    Lead lead;
    lead.size = head.bytes.size();
    std::copy(head.bytes.begin(), head.bytes.end(), lead.bytes.begin());
    return lead;
}

bool ends_with_extension(std::string_view typed, std::string_view extension) {
    if (typed.size() <= extension.size() || typed[typed.size() - extension.size() - 1] != '.')
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i)
        if ((typed[typed.size() - extension.size() + i] | 0x20) != (extension[i] | 0x20))
            return false;
    return true;
}

} // namespace

std::vector<std::string> input_names(std::string_view typed, std::string_view stem) {
    std::vector<std::size_t> order(std::begin(kNameOrder), std::end(kNameOrder));
    for (std::size_t i = 0; i < order.size(); ++i)
        if (ends_with_extension(typed, kReaders[order[i]].extensions[0])) {
            const std::size_t typedReader = order[i];
            order.erase(order.begin() + std::ptrdiff_t(i));
            order.insert(order.begin(), typedReader);
            break;
        }
    std::vector<std::string> names;
    for (const std::size_t reader : order)
        for (const std::string_view extension : kReaders[reader].extensions)
            names.push_back(std::string(stem) + std::string(extension));
    return names;
}

std::FILE* open_input(const std::vector<std::string>& names, std::string& opened, int& error) {
    // A directory under one of the names is passed over as a missing file is, and named if no
    // file is found.
    const std::string* directory = nullptr;
    for (const std::string& name : names) {
        if (is_directory(name)) {
            directory = directory ? directory : &name;
            continue;
        }
        if (std::FILE* in = open_file(name, "rb")) {
            opened = name;
            return in;
        }
        error = errno;
        if (errno != ENOENT) {
            opened = name;
            return nullptr;
        }
    }
    opened = directory ? *directory : names.empty() ? std::string() : names.front();
    error = directory ? EISDIR : ENOENT;
    return nullptr;
}

const char* foreign_format(const Lead& lead) {
    const std::string_view bytes(reinterpret_cast<const char*>(lead.bytes.data()), lead.size);
    for (const Foreign& f : kForeign)
        if (bytes.size() >= f.at + f.signature.size() && bytes.substr(f.at, f.signature.size()) == f.signature &&
            (f.at == 0 || bytes.starts_with("RIFF")))
            return f.name;
    return nullptr;
}

std::FILE* open_if_picture(const std::string& name) {
    if (!is_regular_file(name))
        return nullptr;  // a FIFO is never opened here: it would wait for a writer
    std::FILE* in = open_file(name, "rb");
    if (in == nullptr)
        return nullptr;
    Lead lead;
    lead.size = std::fread(lead.bytes.data(), 1, lead.bytes.size(), in);
    const bool claimed = !std::ferror(in) && std::any_of(std::begin(kReaders), std::end(kReaders),
                                                         [&](const Reader& r) { return r.claims(lead); });
    if (claimed && std::fseek(in, 0, SEEK_SET) == 0)
        return in;
    std::fclose(in);
    return nullptr;
}

const char* foreign_format_of(const std::string& name) {
    const FileHead head = head_of(name, kLeadSize);
    return head.readable ? foreign_format(lead_of(head)) : nullptr;
}

namespace {

ReadStatus load_once(std::FILE* in, Picture& picture, ReadFacts& found, Lead& lead, const LoadOptions& options) {
    picture = Picture{};
    found = ReadFacts{};
    lead.size = std::fread(lead.bytes.data(), 1, lead.bytes.size(), in);
    found.headBytes = lead.size;
    if (std::ferror(in))
        return ReadStatus::read_error;
    for (const Reader& reader : kReaders)
        if (reader.recognises(lead))
            return reader.load(in, lead, picture, found, options);
    return ReadStatus::read_error;
}

} // namespace

ReadStatus load_picture(std::FILE* in, Picture& picture, ReadFacts* facts, LoadOptions options) {
    ReadFacts found;
    Lead lead;
    ReadStatus status = load_once(in, picture, found, lead, options);
    // More than 256 colours in at most 256 colour words: read again, numbered by words. (A file
    // that cannot be read from its start again stays refused.)
    const std::uint64_t wordsHeld = options.transparency == Transparency::none ? 256 : 255;
    if (status == ReadStatus::too_many_colours && found.words <= wordsHeld && !options.byWords &&
        options.given == nullptr && std::fseek(in, 0, SEEK_SET) == 0) {
        options.byWords = true;
        status = load_once(in, picture, found, lead, options);
    }
    found.coloursHeld = wordsHeld;
    if (status != ReadStatus::ok) {
        picture = Picture{};
        found.foreign = foreign_format(lead);
    }
    if (facts != nullptr)
        *facts = found;
    return status;
}

} // namespace tilvarex
