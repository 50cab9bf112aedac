// Where tilvarex-view's picture comes from when its input is a regular file: a binary image or a
// listing read from the file a window of rows at a time, so that memory stays a window at any
// size. Anything else (a pipe, a device, a file that is neither form) is read whole by the
// program, which then says what it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "view/view.h"

namespace tilvarex::view {

// The rows of a regular file of `size` bytes, read through `in`, which is at the file's start
// and must stay open while they are read: a binary image, when its head holds a byte that no text
// holds and the file is the length its head gives; or a listing, when the file is text that reads
// as a whole listing (read once through here to see that it does, and again for its rows).
// Nothing when the file is neither of these, or could not be read; `in` is then back at the start.
std::unique_ptr<Rows> open_rows(std::FILE* in, std::uint64_t size);

} // namespace tilvarex::view
