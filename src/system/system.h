// Everything the programs ask of their operating system beyond standard C++, kept in one room:
// the guards of the process, names as the user typed them and where their last component starts,
// the kind of console, the identity of a file, a file that replaces the old one in one step, lines
// on standard error, and the gather writes of a Sink (sink.h). Both tilvarex and tilvarex-view
// stand on it; no other room includes a system header. Each system has one file of its own
// (system_posix.cpp, system_windows.cpp, chosen by the build); what both answer alike, and the
// skeleton of an AtomicFile, is in common.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "system/sink.h"

namespace tilvarex {

// Called once by main() before anything else. Makes descriptors 0, 1 and 2 valid (on /dev/null
// where they were closed), so that no file the program opens can land on standard output; ignores
// SIGXFSZ and SIGPIPE, so that a write past a file-size limit or into a closed pipe fails like any
// other; and lets the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM,
// SIGUSR1, SIGUSR2; on Windows Ctrl+C, Ctrl+Break and closing the console) remove an unfinished
// output first.
void prepare_process();

// The arguments as the user typed them. On Windows they come from the wide command line, as
// UTF-8, so that no name is ever mapped to another; elsewhere they are argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// Where the last component of a path starts: after the last "/", and on Windows also after the
// last "\\" or a drive's ":"; 0 when the name has none.
std::size_t last_component_start(std::string_view name);

// Opens a file by its name (UTF-8 on Windows, opened through the wide interface).
std::FILE* open_file(const std::string& name, const char* mode);

// Whether anything is there under the name: a file, a directory, a device, a link to nothing.
bool name_exists(const std::string& name);

// Whether the name is a directory, or a regular file (through any symbolic links).
bool is_directory(const std::string& name);
bool is_regular_file(const std::string& name);

// Standard output, set to take bytes as they are (no line-end translation on Windows).
std::FILE* binary_standard_output();

// The name as the console shows it: on Windows in the ANSI code page, as it was typed there;
// elsewhere the name itself.
std::string console_name(const std::string& name);

// What standard output is: a UTF-8 terminal (the first of LC_ALL, LC_CTYPE and LANG that is set
// names a UTF-8 locale), the Windows console, or anything else (a pipe, a file), which takes bytes.
enum class ConsoleKind { bytes, utf8_terminal, wide_console };
ConsoleKind console_kind();

// Writes UTF-8 text to the Windows console through its wide interface; false where there is none.
bool write_wide_console(const std::string& utf8);

// Whether standard output is a terminal (a console on Windows).
bool standard_output_is_terminal();

// How many columns the terminal on standard output has, where it says; 0 where it does not.
int terminal_columns();

// Readies standard output for 24-bit colour escapes and UTF-8 text: nothing to do on a POSIX
// terminal; on the Windows console, VT processing and the UTF-8 code page, or false and the
// reason where it refuses.
bool prepare_colour_terminal(std::string& reason);

// Which file an open stream reads: device and file number (volume and file index on Windows),
// and for a device node the device it stands for, so that two nodes of one device are one file.
struct FileIdentity {
    std::uint64_t device = 0, file = 0;
    std::uint64_t node = 0;  // a block device's number + 1, or a character device's with the top bit set
    bool known = false;
};
FileIdentity identity_of(std::FILE* stream);
// The same for the regular file a name reaches through its links; not known for anything else.
FileIdentity identity_of_name(const std::string& name);

// The first bytes of a regular file, up to `most`, and its size; regular is false (and nothing
// is read) for anything else: nothing there, a directory, a FIFO, a device. readable is false
// when a regular file could not be read.
struct FileHead {
    bool regular = false;
    bool readable = false;
    std::uint64_t size = 0;
    std::string bytes;
};
FileHead head_of(const std::string& name, std::size_t most);

// What says that a regular file was changed: its size and the times of its last change of
// content and of its entry. known is false for anything but a regular file (a FIFO, a device).
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds (100 ns units on Windows)
    bool known = false;
    friend bool operator==(const FileState&, const FileState&) = default;
};
FileState state_of(std::FILE* stream);

// Puts a stream `offset` bytes past the position `start`, in steps that any long holds (a long is
// 32 bits on Windows). False when a seek failed.
bool seek_from(std::FILE* stream, const std::fpos_t& start, std::uint64_t offset);

// The system's words for an error number (strerror), as the C library says them.
std::string error_text(int error_number);

// The one writer of lines on standard error (or wherever `to` is), for both programs:
// "PROGRAM: TEXT" and a newline, in one write; nothing for no text or no stream.
void write_line(std::FILE* to, std::string_view program, std::string_view text);

// A file written whole or not at all: the output of a conversion, or of tilvarex-view. It is written to a new temporary file beside the output's final
// file (a symbolic link is followed to its target, so that the link stays) and renamed over it
// only when every write, the flush and the close went through: the output appears whole or the
// old one stays as it was. Nothing is synced to the disk: a power cut in the moments after a run
// may leave the old output, the new one or (as the file system's journal decides) an empty one;
// the input is only ever read.
//
// Everything that can be known before the work is asked when the file is opened: an existing
// output must be one the user could open for writing (its mode, ACL and mount say so), owned by
// the user (or run as root), and neither append-only nor immutable, in a directory that is
// neither; else it is refused as an open would refuse it. Its replacement keeps its mode (without
// set-id bits), its group where the user may set it, its owner when run as root, and its extended
// attributes (ACLs included). A new file gets the mode and default ACL any program's new file
// gets. When no temporary file can be made there, the run is refused: an existing file is never
// written over in place. Only what truly arises while writing (no space, a file-size limit, a
// failing device) is found after the work. Only an output that is not a regular file (a
// device, a FIFO, the console) is written directly; it is never removed, and a failed run may
// have written part of the output to it.
class AtomicFile {
public:
    // belongs_to_another: the existing file is another user's, and replacing it would make it the
    // runner's; refused unless run as root (an administrator on Windows).
    enum class Opened { ok, cant_open, is_input, belongs_to_another };

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // A file that was not finished is dropped: its temporary file removed.
    ~AtomicFile();

    // Refuses an output that is the input file itself, through any link or device node.
    Opened open(const std::string& name, const FileIdentity& input);
    std::FILE* stream() const { return stream_; }
    // Flushes and closes the stream and puts the file in place; with written false, or when any
    // step fails, drops it instead. True when the output is in place.
    bool finish(bool written);
    // Why open() or finish() failed, in the system's words; empty when no system call failed.
    const std::string& reason() const { return reason_; }

private:
    // open() is one skeleton (common.cpp) over these steps, which each system takes its own way.
    struct Existing {
        bool exists = false;
        bool regular = true;   // a regular file (or nothing): replaced, never written in place
        bool isInput = false;
    };
    // What stands under the final name; false, with the reason, when that cannot be told.
    bool examine(const FileIdentity& input, Existing& found);
    // Whether the existing final file may be replaced: ok, or belongs_to_another, or cant_open
    // with the reason (not writable, append-only, immutable, in a directory that is either).
    Opened may_replace();
    // Makes the temporary file beside the final one, with what the old file had when `replacing`,
    // publishes it to the signal handler and opens the stream on it; the reason when it cannot.
    bool create_temporary(bool replacing);
    // Renames the finished temporary file over the final one, in one step.
    bool put_in_place();
    // Closes the stream and removes the temporary file, if any.
    void drop();
    // Withdraws the temporary file from the signal handler, removes it, if any, and lets go of
    // what else the file held.
    void let_go();
    void failed(int error_number);

    std::FILE* stream_ = nullptr;
    std::string final_;      // the file to replace: the name with its symbolic links followed
    std::string temporary_;  // beside it; empty when written directly
    std::string reason_;
#if !defined(_WIN32)
    // The output's directory, held open: the temporary file's name and the final one are its
    // entries.
    int directory_ = -1;
    std::string base_;       // the final file's last component
#endif
};

} // namespace tilvarex
