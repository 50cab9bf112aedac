#include "front/platform.h"

#include <csignal>
#include <filesystem>
#include <system_error>

namespace tilvarex {

void prepare_process() {
#if defined(SIGXFSZ)
    // Past a file-size limit a write then fails like any other, and the run reports it, rather
    // than the process being killed with its output half written.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void remove_incomplete_output(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(name, error).type();
    if (!error && (type == fs::file_type::regular || type == fs::file_type::symlink))
        fs::remove(name, error);
}

} // namespace tilvarex
