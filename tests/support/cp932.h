// Console texts are Shift_JIS (code page 932) bytes; the tests read them as UTF-8 to compare them
// with the readable text, so that one wrong byte shows.
#pragma once

#include <string>

namespace fixture {

// The UTF-8 text of Shift_JIS bytes, or "<not CP932>" when they do not decode.
std::string decode_cp932(const std::string& bytes);

} // namespace fixture
