// The few things the program asks of its operating system beyond standard C++, kept in one place.
#pragma once

#include <string>

namespace tilvarex {

// Prepares the process before the run: called once by main().
void prepare_process();

// Removes a partly written output after a failure, but only the name, and only when it is a regular
// file or a symbolic link: a device or a FIFO given as the output is left alone.
void remove_incomplete_output(const std::string& name);

} // namespace tilvarex
