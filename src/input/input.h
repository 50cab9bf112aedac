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
// with its "."), then each reader's extensions in the table's order (.bmp, .BMP, .png, .PNG,
// .gif, .GIF),
// the names of the reader whose extension was typed (in any case) first.
std::vector<std::string> input_names(std::string_view typed, std::string_view stem);

// Opens the first of the names that exists as a file; only a name that does not exist, or is a
// directory, passes on to the next. `opened` says which was opened, or which failed (the first
// directory when no file exists, else the first name), and `error` why it could not be opened
// (EISDIR for a directory). Null when none could be.
std::FILE* open_input(const std::vector<std::string>& names, std::string& opened, int& error);

// The file under the name, opened at its start, when it is surely a picture one of the readers
// reads (the PNG or GIF signature, or "BM" with a head size that is read): then it is read under
// the name typed. Null for anything else.
std::FILE* open_if_picture(const std::string& name);

// The kind of picture no reader reads that the lead's signature shows (a JPEG, a WebP, a TIFF, a
// QOI, a PSD, an ICO), or null; and the same for a file by its name.
const char* foreign_format(const Lead& lead);
const char* foreign_format_of(const std::string& name);

// Reads, checks and decodes the whole input with the reader its first bytes choose; every check
// that can refuse it is made before it returns. On any status but ok, picture holds nothing that
// may be written out, and the facts name a foreign format the lead shows.
ReadStatus load_picture(std::FILE* in, Picture& picture, ReadFacts* facts = nullptr, LoadOptions options = {});

} // namespace tilvarex
