// What tilvarex and tilvarex-view ask of a POSIX system (Linux first).
#include "system/system.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace tilvarex {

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

// Whether the file's own flags and its directory's let a rename replace it: neither may be
// append-only or immutable (flags the system keeps beside the mode; where they cannot be read,
// the rename is left to tell).
bool may_rename_over(const std::string& name) {
#if defined(__linux__)
    auto flags_forbid = [](const std::string& path, int kind) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | kind);
        if (fd < 0)
            return false;
        int flags = 0;
        const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        close(fd);
        return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    };
    const std::size_t start = last_component_start(name);
    const std::string directory = start == 0 ? std::string(".") : name.substr(0, start);
    return !flags_forbid(name, 0) && !flags_forbid(directory, O_DIRECTORY);
#else
    (void)name;
    return true;
#endif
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

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

int terminal_columns() {
    struct winsize size {};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
}

bool prepare_colour_terminal(std::string&) { return true; }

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

bool AtomicFile::examine(const FileIdentity& input, Existing& found) {
    struct stat existing;
    found.exists = stat(final_.c_str(), &existing) == 0;
    if (!found.exists && errno != ENOENT) {
        failed(errno);
        return false;
    }
    found.isInput = found.exists && input.known &&
                    ((std::uint64_t(existing.st_dev) == input.device && std::uint64_t(existing.st_ino) == input.file) ||
                     (input.node != 0 && device_node(existing) == input.node));
    found.regular = !found.exists || S_ISREG(existing.st_mode);
    return true;
}

AtomicFile::Opened AtomicFile::may_replace() {
    // A replacement is a new file of the runner's: only root can give it the old owner.
    struct stat existing;
    if (stat(final_.c_str(), &existing) != 0) {
        failed(errno);
        return Opened::cant_open;
    }
    if (geteuid() != 0 && existing.st_uid != geteuid())
        return Opened::belongs_to_another;
    // The mode, the ACL, a read-only mount and an immutable file all say no here as they would
    // to an open.
    if (faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0) {
        failed(errno);
        return Opened::cant_open;
    }
    // An append-only file may be written but not replaced, and neither may anything in an
    // append-only or immutable directory; the rename would fail after the work.
    if (!may_rename_over(final_)) {
        failed(EPERM);
        return Opened::cant_open;
    }
    return Opened::ok;
}

bool AtomicFile::create_temporary(bool replacing) {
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
        return false;
    }
    const std::string stem = base_.size() <= 200 ? base_ : base_.substr(0, 32);
    unsigned seed = unsigned(getpid()) * 2654435761u ^ unsigned(reinterpret_cast<std::uintptr_t>(&stem));
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        seed = seed * 1103515245u + 12345u + unsigned(attempt);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tilvarex-%08x", seed);
        temporary_ = stem + suffix;
        // A new file is made as any program makes one, for the umask and the directory's default
        // ACL to decide; a replacement starts private and takes the old file's metadata.
        fd = openat(directory_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        failed(errno);
        temporary_.clear();
        return false;
    }
    watch(directory_, temporary_);
    struct stat old;
    if (replacing && stat(final_.c_str(), &old) == 0)
        carry_over(fd, old, final_);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        failed(errno);
        close(fd);
        return false;
    }
    return true;
}

bool AtomicFile::put_in_place() {
    if (renameat(directory_, temporary_.c_str(), directory_, base_.c_str()) == 0)
        return true;
    failed(errno);
    return false;
}

void AtomicFile::let_go() {
    watched_output = nullptr;
    if (!temporary_.empty() && directory_ >= 0)
        unlinkat(directory_, temporary_.c_str(), 0);
    if (directory_ >= 0)
        close(directory_);
    directory_ = -1;
}

int Sink::direct_descriptor(std::FILE* out) { return fileno(out); }

std::ptrdiff_t Sink::write_some(int file, const Piece* pieces, std::size_t count) {
    if (count == 1)
        return ::write(file, pieces->data, pieces->size);
    iovec vectors[kMaxPieces];
    for (std::size_t i = 0; i < count; ++i)
        vectors[i] = {const_cast<std::uint8_t*>(pieces[i].data), pieces[i].size};
    return ::writev(file, vectors, int(count));
}

} // namespace tilvarex
