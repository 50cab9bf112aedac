#include "system/system.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Where a temporary file beside the output goes: its directory, and a name that says whose it is.
std::string temporary_pattern(const std::string& final_name, const char* suffix) {
    const fs::path path = path_of(final_name);
    const std::string base = name_of(path.filename()).substr(0, 200);
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return name_of(dir / path_of(base + suffix));
}

} // namespace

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
    return {info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
}

Output::Opened Output::open(const std::string& name, const FileIdentity& input) {
    name_ = name;
    final_ = follow_links(name);
    const std::wstring final_wide = widen(final_);
    const HANDLE existing = CreateFileW(final_wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool exists = existing != INVALID_HANDLE_VALUE, regular = true;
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
        return stream_ ? Opened::ok : Opened::cant_open;
    }
    // A new file beside the output, under a name no other run picks.
    const std::string pattern = temporary_pattern(final_, ".tilvarex-");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%04x", unsigned(GetCurrentProcessId()),
                      unsigned(GetTickCount() + attempt * 7919u) & 0xFFFFu);
        const std::wstring temporary = widen(pattern + suffix);
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            break;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (stream_ == nullptr) {
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            break;
        }
        temporary_ = pattern + suffix;
        watch(temporary);
        return Opened::ok;
    }
    // No temporary file can be made there: write the file itself.
    stream_ = open_file(name, "wb");
    removable_ = stream_ != nullptr;
    if (removable_)
        watch(widen(name));
    return stream_ ? Opened::ok : Opened::cant_open;
}

namespace {

// Puts a finished file in place of another, in one step.
bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_regular_file(const std::string& name) {
    DeleteFileW(widen(name).c_str());  // takes no directory or device
}

} // namespace

#else

namespace {

// Read by the signal handler: only async-signal-safe calls happen there.
const char* volatile watched_output = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void end_on_signal(int signal_number) {
    if (const char* name = watched_output) {
        struct stat info;
        if (lstat(name, &info) == 0 && S_ISREG(info.st_mode))
            unlink(name);
    }
    // End with the signal's own status, as if it had not been caught.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch(const std::string& name) {
    // The handler reads only the pointer; the copy it points to is never changed while published.
    static std::string copy;
    watched_output = nullptr;
    copy = name;
    watched_output = copy.c_str();
}

void unwatch() { watched_output = nullptr; }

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
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), true};
}

Output::Opened Output::open(const std::string& name, const FileIdentity& input) {
    name_ = name;
    final_ = follow_links(name);
    struct stat existing;
    const bool exists = stat(final_.c_str(), &existing) == 0;
    if (exists && input.known && std::uint64_t(existing.st_dev) == input.device &&
        std::uint64_t(existing.st_ino) == input.file)
        return Opened::is_input;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device, a FIFO or a directory: written directly (or refused), never replaced or removed.
        stream_ = std::fopen(name.c_str(), "wb");
        return stream_ ? Opened::ok : Opened::cant_open;
    }

    std::string temporary = temporary_pattern(final_, ".tilvarex-XXXXXX");
    const int fd = mkstemp(temporary.data());
    if (fd >= 0) {
        watch(temporary);
        temporary_ = temporary;
        if (exists) {
            fchmod(fd, existing.st_mode & 07777);
            if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0)
                fchmod(fd, existing.st_mode & 0777);  // no set-id bits on a file of another owner
        } else {
            fchmod(fd, new_file_mode());
        }
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            close(fd);
            drop();
            return Opened::cant_open;
        }
        return Opened::ok;
    }
    // No temporary file can be made there (a directory the user may not write in, holding a file
    // the user may write): write the file itself.
    stream_ = std::fopen(name.c_str(), "wb");
    if (stream_ == nullptr)
        return Opened::cant_open;
    removable_ = true;
    watch(name);
    return Opened::ok;
}

namespace {

// Puts a finished file in place of another, in one step.
bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_regular_file(const std::string& name) {
    struct stat info;
    if (lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        unlink(name.c_str());
}

} // namespace

#endif

bool Output::finish(bool written) {
    bool ok = written && std::fflush(stream_) == 0 && !std::ferror(stream_);
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (ok && !temporary_.empty()) {
        ok = replace_file(temporary_, final_);
        if (ok)
            temporary_.clear();
    }
    if (!ok)
        drop();
    unwatch();
    return ok;
}

void Output::drop() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty())
        remove_regular_file(temporary_);
    else if (removable_)
        remove_regular_file(name_);
    temporary_.clear();
    removable_ = false;
    unwatch();
}

Output::~Output() {
    if (stream_ != nullptr || !temporary_.empty())
        drop();
}

} // namespace tilvarex
