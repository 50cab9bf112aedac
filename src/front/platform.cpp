#include "front/platform.h"

#include <csignal>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tilvarex {

void remove_incomplete_output(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(name, error).type();
    if (!error && (type == fs::file_type::regular || type == fs::file_type::symlink))
        fs::remove(name, error);
}

#if defined(_WIN32)

// The Windows console has no file-size signal and no closed standard handles to guard against;
// Ctrl+C ends the process as it always does.
void prepare_process() {}
void watch_output(const std::string&) {}
void unwatch_output() {}

#else

namespace {

// Read by the signal handler: only async-signal-safe calls happen there.
const char* volatile watched_output = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void end_on_signal(int signal_number) {
    if (const char* name = watched_output) {
        struct stat info;
        if (lstat(name, &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            unlink(name);
    }
    // End with the signal's own status, as if it had not been caught.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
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

} // namespace

void prepare_process() {
    open_closed_standard_descriptors();
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal_number : kEndingSignals) {
        struct sigaction current {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = end_on_signal;
        sigemptyset(&handler.sa_mask);
        sigaction(signal_number, &handler, nullptr);
    }
}

void watch_output(const std::string& name) {
    // The handler reads only the pointer; the copy it points to is never changed while published.
    static std::string copy;
    watched_output = nullptr;
    copy = name;
    watched_output = copy.c_str();
}
void unwatch_output() { watched_output = nullptr; }

#endif

} // namespace tilvarex
