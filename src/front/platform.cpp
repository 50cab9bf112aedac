#include "front/platform.h"

#include <filesystem>
#include <system_error>

namespace tilvarex {

void prepare_process() {}

void remove_incomplete_output(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(name, error).type();
    if (!error && (type == fs::file_type::regular || type == fs::file_type::symlink))
        fs::remove(name, error);
}

} // namespace tilvarex
