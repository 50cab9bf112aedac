#include "system/system.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

namespace tilvarex {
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

std::size_t last_component_start(std::string_view name) {
#if defined(_WIN32)
    constexpr std::string_view kSeparators = "/\\:";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const std::size_t last = name.find_last_of(kSeparators);
    return last == std::string_view::npos ? 0 : last + 1;
}

#if defined(_WIN32)

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(const wchar_t* text, UINT code_page, DWORD flags) {
    const int size = WideCharToMultiByte(code_page, flags, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(code_page, flags, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(std::size_t(size - 1));
    return out;
}

// Read by the console's control handler, which runs on a thread of its own.
const wchar_t* volatile watched_output = nullptr;

BOOL WINAPI end_on_control(DWORD) {
    if (const wchar_t* name = watched_output)
        DeleteFileW(name);  // opened with FILE_SHARE_DELETE: gone once the process ends
    return FALSE;           // the default handler ends the process
}

void watch(const std::wstring& name) {
    static std::wstring copy;
    watched_output = nullptr;
    copy = name;
    watched_output = copy.c_str();
}

void unwatch() { watched_output = nullptr; }

} // namespace

void prepare_process() { SetConsoleCtrlHandler(end_on_control, TRUE); }

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
        args.push_back(narrow(wide[i], CP_UTF8, 0));
    LocalFree(wide);
    return args;
}

std::FILE* binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

std::FILE* open_file(const std::string& name, const char* mode) {
    return _wfopen(widen(name).c_str(), widen(mode).c_str());
}

std::string console_name(const std::string& name) {
    return narrow(widen(name).c_str(), CP_ACP, WC_NO_BEST_FIT_CHARS);
}

ConsoleKind console_kind() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? ConsoleKind::wide_console : ConsoleKind::bytes;
}

bool write_wide_console(const std::string& utf8) {
    std::fflush(stdout);
    const std::wstring wide = widen(utf8);
    DWORD written = 0;
    return WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), DWORD(wide.size()), &written, nullptr) != 0;
}

FileIdentity identity_of(std::FILE* stream) {
    BY_HANDLE_FILE_INFORMATION info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return {};
    return {info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, 0, true};
}

FileState state_of(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) || !GetFileSizeEx(handle, &size))
        return {};
    return {std::uint64_t(size.QuadPart), basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart, true};
}

namespace {

// The system's words for a Windows error.
std::string windows_error_text(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = length > 0 ? narrow(text, CP_UTF8, 0) : "error " + std::to_string(error);
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.' || said.back() == ' '))
        said.pop_back();
    return said;
}

} // namespace

Output::Opened Output::open(const std::string& name, const FileIdentity& input) {
    final_ = follow_links(name);
    const std::wstring final_wide = widen(final_);
    const HANDLE existing = CreateFileW(final_wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool exists = existing != INVALID_HANDLE_VALUE;
    bool regular = true;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
        // A name too long, a folder that is not there: refused before any work.
        reason_ = windows_error_text(GetLastError());
        return Opened::cant_open;
    }
    if (exists) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = GetFileInformationByHandle(existing, &info);
        if (known && input.known && info.dwVolumeSerialNumber == input.device &&
            (std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow) == input.file) {
            CloseHandle(existing);
            return Opened::is_input;
        }
        // A directory or a device: written directly, or refused as the system refuses it.
        regular = GetFileType(existing) == FILE_TYPE_DISK && !(known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
        CloseHandle(existing);
    }
    if (exists && !regular) {
        stream_ = open_file(name, "wb");
        if (stream_ == nullptr)
            failed(errno);
        return stream_ ? Opened::ok : Opened::cant_open;
    }
    if (exists) {
        // Only what the user could open for writing is replaced (a read-only file is refused).
        const HANDLE probe = CreateFileW(final_wide.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            reason_ = windows_error_text(GetLastError());
            return Opened::cant_open;
        }
        CloseHandle(probe);
    }
    // A new file beside the output, under a name no other run picks; a long name gives it a short
    // stem, so that it fits wherever the output's name does.
    const std::size_t start = last_component_start(final_);
    const std::string base = final_.substr(start);
    const std::string stem = final_.substr(0, start) + (base.size() <= 200 ? base : base.substr(0, 32)) + ".tilvarex-";
    DWORD error = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%04x", unsigned(GetCurrentProcessId()),
                      unsigned(GetTickCount() + attempt * 7919u) & 0xFFFFu);
        const std::wstring temporary = widen(stem + suffix);
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            continue;
        }
        temporary_ = stem + suffix;
        watch(temporary);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (stream_ == nullptr) {
            failed(errno);
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(handle);
            drop();
            return Opened::cant_open;
        }
        return Opened::ok;
    }
    // No temporary file, no replacement: the old output stays as it was.
    reason_ = windows_error_text(error);
    return Opened::cant_open;
}

bool Output::put_in_place() {
    if (MoveFileExW(widen(temporary_).c_str(), widen(final_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason_ = windows_error_text(GetLastError());
    return false;
}

void Output::let_go() {
    if (!temporary_.empty())
        DeleteFileW(widen(temporary_).c_str());  // takes no directory or device
}

#else

namespace {

// Read by the signal handler: only async-signal-safe calls happen there. The name is relative to
// the directory descriptor.
const char* volatile watched_output = nullptr;
volatile int watched_directory = -1;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void end_on_signal(int signal_number) {
    if (const char* name = watched_output) {
        struct stat info;
        if (fstatat(watched_directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(watched_directory, name, 0);
    }
    // End with the signal's own status, as if it had not been caught.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch(int directory, const std::string& name) {
    // The handler reads only the pointer; the copy it points to is never changed while published.
    static std::string copy;
    watched_output = nullptr;
    copy = name;
    watched_directory = directory;
    watched_output = copy.c_str();
}

void unwatch() { watched_output = nullptr; }

// Which device a device node stands for, kept apart by kind; 0 for anything else.
std::uint64_t device_node(const struct stat& info) {
    if (S_ISBLK(info.st_mode))
        return std::uint64_t(info.st_rdev) + 1;
    if (S_ISCHR(info.st_mode))
        return std::uint64_t(info.st_rdev) | std::uint64_t(1) << 63;
    return 0;
}

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is fd: the lower ones are valid by now.
        if (open("/dev/null", O_RDWR) != fd)
            return;
    }
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void prepare_process() {
    open_closed_standard_descriptors();
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    for (const int signal_number : kEndingSignals) {
        struct sigaction current {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = end_on_signal;
        sigemptyset(&handler.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&handler.sa_mask, other);
        sigaction(signal_number, &handler, nullptr);
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

std::FILE* binary_standard_output() { return stdout; }

std::string console_name(const std::string& name) { return name; }

ConsoleKind console_kind() {
    if (!isatty(STDOUT_FILENO))
        return ConsoleKind::bytes;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        std::string locale(value);
        for (char& c : locale)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool utf8 = locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
        return utf8 ? ConsoleKind::utf8_terminal : ConsoleKind::bytes;
    }
    return ConsoleKind::bytes;
}

bool write_wide_console(const std::string&) { return false; }

FileIdentity identity_of(std::FILE* stream) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0)
        return {};
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), device_node(info), true};
}

FileState state_of(std::FILE* stream) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    constexpr std::int64_t kBillion = 1000000000;
    return {std::uint64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * kBillion + info.st_mtim.tv_nsec,
            std::int64_t(info.st_ctim.tv_sec) * kBillion + info.st_ctim.tv_nsec, true};
}

namespace {

// The directory of a path and its last component ("." for a bare name).
std::pair<std::string, std::string> split_directory(const std::string& path) {
    const std::size_t start = last_component_start(path);
    std::string directory = path.substr(0, start);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return {directory.empty() ? std::string(".") : directory, path.substr(start)};
}

// The replacement takes what it may of the old file: group (always, where the user is in it),
// owner (as root), mode without set-id bits, and the extended attributes, ACLs among them. What
// the system refuses to carry over (an attribute of a namespace the user may not set) stays behind.
void carry_over(int fd, const struct stat& old, const std::string& old_name) {
    if (fchown(fd, geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid) != 0 && geteuid() == 0)
        (void)!fchown(fd, uid_t(-1), old.st_gid);
    fchmod(fd, old.st_mode & 01777);
#if defined(__linux__)
    const ssize_t size = listxattr(old_name.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::string names(std::size_t(size), '\0'), value;
    const ssize_t got = listxattr(old_name.c_str(), names.data(), names.size());
    for (std::size_t at = 0; got > 0 && at < std::size_t(got); at += std::strlen(names.c_str() + at) + 1) {
        const char* attribute = names.c_str() + at;
        const ssize_t length = getxattr(old_name.c_str(), attribute, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(std::size_t(length));
        const ssize_t read = getxattr(old_name.c_str(), attribute, value.data(), value.size());
        if (read >= 0)
            fsetxattr(fd, attribute, value.data(), std::size_t(read), 0);
    }
#else
    (void)old_name;
#endif
}

} // namespace

Output::Opened Output::open(const std::string& name, const FileIdentity& input) {
    final_ = follow_links(name);
    struct stat existing;
    const bool exists = stat(final_.c_str(), &existing) == 0;
    // A name too long, a loop of links, a directory that cannot be searched: refused here, before
    // any work, never at the rename after it.
    if (!exists && errno != ENOENT) {
        failed(errno);
        return Opened::cant_open;
    }
    if (exists && input.known &&
        ((std::uint64_t(existing.st_dev) == input.device && std::uint64_t(existing.st_ino) == input.file) ||
         (input.node != 0 && device_node(existing) == input.node)))
        return Opened::is_input;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device, a FIFO or a directory: written directly (or refused), never replaced or removed.
        stream_ = std::fopen(name.c_str(), "wb");
        if (stream_ == nullptr)
            failed(errno);
        return stream_ ? Opened::ok : Opened::cant_open;
    }
    // Only what the user could open for writing is replaced: the mode, the ACL, a read-only
    // mount and an immutable file all say no here as they would to an open.
    if (exists && faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0) {
        failed(errno);
        return Opened::cant_open;
    }

    // The temporary file is named relative to the output's directory, so that its name fits
    // wherever the output's does; a long name gives it a short stem.
    const auto [directory, base] = split_directory(final_);
    base_ = base;
#if defined(O_PATH)
    directory_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    directory_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (directory_ < 0) {
        failed(errno);
        return Opened::cant_open;
    }
    const std::string stem = base_.size() <= 200 ? base_ : base_.substr(0, 32);
    unsigned seed = unsigned(getpid()) * 2654435761u ^ unsigned(reinterpret_cast<std::uintptr_t>(&existing));
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        seed = seed * 1103515245u + 12345u + unsigned(attempt);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tilvarex-%08x", seed);
        temporary_ = stem + suffix;
        fd = openat(directory_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // No temporary file, no replacement: the old output stays as it was.
        failed(errno);
        temporary_.clear();
        drop();
        return Opened::cant_open;
    }
    watch(directory_, temporary_);
    if (exists)
        carry_over(fd, existing, final_);
    else
        fchmod(fd, new_file_mode());
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        failed(errno);
        close(fd);
        drop();
        return Opened::cant_open;
    }
    return Opened::ok;
}

bool Output::put_in_place() {
    if (renameat(directory_, temporary_.c_str(), directory_, base_.c_str()) == 0)
        return true;
    failed(errno);
    return false;
}

void Output::let_go() {
    if (!temporary_.empty() && directory_ >= 0)
        unlinkat(directory_, temporary_.c_str(), 0);
    if (directory_ >= 0)
        close(directory_);
    directory_ = -1;
}

#endif

void Output::failed(int error_number) { reason_ = error_text(error_number); }

bool Output::finish(bool written) {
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

void Output::drop() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    unwatch();
    let_go();
    temporary_.clear();
}

Output::~Output() { drop(); }

std::string error_text(int error_number) { return std::strerror(error_number); }

} // namespace tilvarex
