// What both systems answer alike: seeks past a long's reach, names and their links, the system's
// words for an error, lines on standard error, and the skeleton of an AtomicFile, whose steps each
// system takes its own way (system_posix.cpp, system_windows.cpp).
#include "system/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace tilvarex {

bool seek_from(std::FILE* stream, const std::fpos_t& start, std::uint64_t offset) {
    if (std::fsetpos(stream, &start) != 0)
        return false;
    for (constexpr std::uint64_t kStep = std::uint64_t(1) << 30; offset > 0;) {
        const std::uint64_t step = std::min(offset, kStep);
        if (std::fseek(stream, long(step), SEEK_CUR) != 0)
            return false;
        offset -= step;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

fs::path path_of(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string name_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The name with its symbolic links followed, however many (up to the 40 a system follows), so
// that replacing it replaces the link's target and the link stays. A link to nothing is followed
// too: its target is where the output goes.
std::string follow_links(const std::string& name) {
    fs::path path = path_of(name);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error)
            break;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return name_of(path);
}

} // namespace

bool name_exists(const std::string& name) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path_of(name), error));
}

bool is_directory(const std::string& name) {
    std::error_code error;
    return fs::is_directory(path_of(name), error);
}

bool is_regular_file(const std::string& name) {
    std::error_code error;
    return fs::is_regular_file(path_of(name), error);
}

std::size_t last_component_start(std::string_view name) {
#if defined(_WIN32)
    constexpr std::string_view kSeparators = "/\\:";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const std::size_t last = name.find_last_of(kSeparators);
    return last == std::string_view::npos ? 0 : last + 1;
}

FileIdentity identity_of_name(const std::string& name) {
    std::error_code error;
    if (!fs::is_regular_file(fs::status(path_of(name), error)))
        return {};  // never opened: a FIFO would wait for a writer
    std::FILE* file = open_file(name, "rb");
    if (file == nullptr)
        return {};
    const FileIdentity identity = identity_of(file);
    std::fclose(file);
    return identity;
}

FileHead head_of(const std::string& name, std::size_t most) {
    FileHead head;
    std::error_code error;
    const fs::file_status status = fs::status(path_of(name), error);
    if (error || !fs::is_regular_file(status))
        return head;
    head.regular = true;
    std::FILE* file = open_file(name, "rb");
    if (file == nullptr)
        return head;
    head.bytes.resize(most);
    head.bytes.resize(std::fread(head.bytes.data(), 1, most, file));
    const FileState state = state_of(file);
    head.readable = !std::ferror(file) && state.known;
    head.size = state.size;
    std::fclose(file);
    return head;
}

std::string error_text(int error_number) { return std::strerror(error_number); }

void write_line(std::FILE* to, std::string_view program, std::string_view text) {
    if (to == nullptr || text.empty())
        return;
    try {
        std::string line;
        line.reserve(program.size() + 2 + text.size() + 1);
        line.append(program).append(": ").append(text).append("\n");
        std::fwrite(line.data(), 1, line.size(), to);
    } catch (const std::bad_alloc&) {
        std::fwrite(program.data(), 1, program.size(), to);
        std::fputs(": memory ran out\n", to);
    }
}

AtomicFile::Opened AtomicFile::open(const std::string& name, const FileIdentity& input) {
    final_ = follow_links(name);
    Existing existing;
    // A name too long, a loop of links, a directory that cannot be searched: refused here, before
    // any work, never at the rename after it.
    if (!examine(input, existing))
        return Opened::cant_open;
    if (existing.isInput)
        return Opened::is_input;
    if (existing.exists && !existing.regular) {
        // A device, a FIFO or a directory: written directly (or refused), never replaced or removed.
        stream_ = open_file(name, "wb");
        if (stream_ == nullptr)
            failed(errno);
        return stream_ ? Opened::ok : Opened::cant_open;
    }
    // Only what the user could open for writing, and owns, is replaced.
    if (existing.exists)
        if (const Opened may = may_replace(); may != Opened::ok)
            return may;
    // No temporary file, no replacement: the old output stays as it was.
    if (!create_temporary(existing.exists)) {
        drop();
        return Opened::cant_open;
    }
    return Opened::ok;
}

void AtomicFile::failed(int error_number) { reason_ = error_text(error_number); }

bool AtomicFile::finish(bool written) {
    bool ok = written;
    if (ok && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
        failed(errno);
        ok = false;
    }
    if (std::fclose(stream_) != 0 && ok) {
        failed(errno);
        ok = false;
    }
    stream_ = nullptr;
    if (ok && !temporary_.empty()) {
        ok = put_in_place();
        if (ok)
            temporary_.clear();
    }
    drop();
    return ok;
}

void AtomicFile::drop() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    let_go();
    temporary_.clear();
}

AtomicFile::~AtomicFile() { drop(); }

} // namespace tilvarex
