// What tilvarex and tilvarex-view ask of Windows: the wide interfaces for every name, the console's
// own, and MoveFileEx for the one-step replacement.
#include "system/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#include <aclapi.h>

namespace tilvarex {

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

bool standard_output_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return int(info.srWindow.Right - info.srWindow.Left + 1);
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

// Whether the file's owner is the user running us (or the group that owns what an elevated
// administrator makes), or we run elevated, as root would on Linux. Where the owner cannot be read
// (a file system without security, say), the open that follows decides.
bool owned_by_runner(const std::wstring& name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    alignas(TOKEN_USER) unsigned char user[256], owner[256];
    const bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
                       GetTokenInformation(token, TokenOwner, owner, sizeof owner, &size);
    CloseHandle(token);
    if (elevated || !known)
        return true;
    PSID fileOwner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &fileOwner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const bool mine = fileOwner == nullptr || EqualSid(fileOwner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) ||
                      EqualSid(fileOwner, reinterpret_cast<TOKEN_OWNER*>(owner)->Owner);
    LocalFree(descriptor);
    return mine;
}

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

bool AtomicFile::examine(const FileIdentity& input, Existing& found) {
    const HANDLE existing = CreateFileW(widen(final_).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    found.exists = existing != INVALID_HANDLE_VALUE;
    if (!found.exists) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        // A name too long, a folder that is not there.
        reason_ = windows_error_text(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(existing, &info);
    found.isInput = known && input.known && info.dwVolumeSerialNumber == input.device &&
                    (std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow) == input.file;
    // A directory or a device: written directly, or refused as the system refuses it.
    found.regular =
        GetFileType(existing) == FILE_TYPE_DISK && !(known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
    CloseHandle(existing);
    return true;
}

AtomicFile::Opened AtomicFile::may_replace() {
    if (!owned_by_runner(widen(final_)))
        return Opened::belongs_to_another;
    // A read-only file is refused, as an open for writing would refuse it.
    const HANDLE probe = CreateFileW(widen(final_).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        reason_ = windows_error_text(GetLastError());
        return Opened::cant_open;
    }
    CloseHandle(probe);
    return Opened::ok;
}

bool AtomicFile::create_temporary(bool) {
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
            return false;
        }
        return true;
    }
    reason_ = windows_error_text(error);
    return false;
}

bool prepare_colour_terminal(std::string& reason) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode))
        return true;  // a file or a pipe takes the escapes as bytes
    if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT) ||
        !SetConsoleOutputCP(CP_UTF8)) {
        reason = windows_error_text(GetLastError());
        return false;
    }
    return true;
}

bool AtomicFile::put_in_place() {
    if (MoveFileExW(widen(temporary_).c_str(), widen(final_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason_ = windows_error_text(GetLastError());
    return false;
}

void AtomicFile::let_go() {
    watched_output = nullptr;
    if (!temporary_.empty())
        DeleteFileW(widen(temporary_).c_str());  // takes no directory or device
}

// No gather write through the C runtime: a sink writes through its stream.
int Sink::direct_descriptor(std::FILE*) { return -1; }

std::ptrdiff_t Sink::write_some(int, const Piece*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

} // namespace tilvarex
