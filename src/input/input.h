// The input room: which file to read and which reader reads it. One table (input.cpp) lists the
// readers: the signature each recognises in the file's first bytes, and the extensions its files
// are looked up by. The content decides the reader, never the name; a file that no reader's
// signature claims is read as a bitmap, which itself tells a head that describes itself from the
// fixed reading.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture.h"

namespace tilvarex {

// The names the input is looked up by, in order: `stem` (the typed name cut at its first ".",
// with its "."), then each reader's extensions in the table's order (.bmp, .BMP, .png, .PNG),
// the names of the reader whose extension was typed (in any case) first.
std::vector<std::string> input_names(std::string_view typed, std::string_view stem);

// Opens the first of the names that exists as a file; only a name that does not exist, or is a
// directory, passes on to the next. `opened` says which was opened, or which failed (the first
// directory when no file exists, else the first name), and `error` why it could not be opened
// (EISDIR for a directory). Null when none could be.
std::FILE* open_input(const std::vector<std::string>& names, std::string& opened, int& error);

// Reads, checks and decodes the whole input with the reader its first bytes choose; every check
// that can refuse it is made before it returns. On any status but ok, picture holds nothing that
// may be written out.
ReadStatus load_picture(std::FILE* in, Picture& picture, ReadFacts* facts = nullptr, LoadOptions options = {});

} // namespace tilvarex
