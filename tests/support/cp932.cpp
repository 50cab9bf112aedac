#include "support/cp932.h"

#include <iconv.h>

#include <vector>

namespace fixture {

std::string decode_cp932(const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1))
        return "<no CP932 converter>";
    std::string in = bytes;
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

} // namespace fixture
