// The few things the program asks of its operating system beyond standard C++, kept in one place.
#pragma once

#include <string>

namespace tilvarex {

// Called once by main() before anything else. Makes descriptors 0, 1 and 2 valid (on /dev/null
// where they were closed), so that no file the program opens can land on standard output and
// receive its messages; ignores SIGXFSZ, so a write past a file-size limit fails like any other;
// and lets SIGINT, SIGTERM and SIGHUP remove a watched output before they end the process.
void prepare_process();

// While an output is watched, a signal that ends the process removes it first, as
// remove_incomplete_output() would. The driver watches its output from the moment it is opened
// until the run's message is out, so a run that a signal ends never leaves a new output behind.
void watch_output(const std::string& name);
void unwatch_output();

// Removes a partly written output after a failure, but only the name, and only when it is a regular
// file or a symbolic link: a device or a FIFO given as the output is left alone.
void remove_incomplete_output(const std::string& name);

} // namespace tilvarex
