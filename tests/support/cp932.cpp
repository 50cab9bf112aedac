/*
 * Converts Shift_JIS bytes to UTF-8 text for comparison. It uses the Win32 code page functions on
 * Windows and iconv elsewhere, and returns a marker string instead of text when the input does not
 * wholly decode.
 */
#include "support/cp932.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <vector>

namespace fixture {

#if defined(_WIN32)

std::string decode_cp932(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const int size = int(bytes.size());
    // This first call passes no buffer and only measures. With MB_ERR_INVALID_CHARS, an invalid
    // byte makes the count 0, which gives the marker.
    const int wide_size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide_size <= 0)
        return "<not CP932>";
    std::vector<wchar_t> wide(static_cast<std::size_t>(wide_size));
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wide_size);
    const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(utf8_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, text.data(), utf8_size, nullptr, nullptr);
    return text;
}

#else

std::string decode_cp932(const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1))
        return "<no CP932 converter>";
    // The copy gives iconv the non-const input pointer it advances.
    std::string in = bytes;
    // Four output bytes per input byte plus 16 leave room for the UTF-8 text. Any input left
    // unconverted also counts as not decoding.
    std::vector<char> out(bytes.size() * 4 + 16);
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    iconv_close(converter);
    if (result == std::size_t(-1) || in_left != 0)
        return "<not CP932>";
    return std::string(out.data(), out_at);
}

#endif

} // namespace fixture
