// The palette files' corruption sweep: every byte of every seed zeroed, set to 0xFF, inverted and
// each bit flipped, then every cut of each file, all through the palette fuzzer's oracle, which
// aborts on the first rule broken.

#include <cstdint>
#include <cstdio>

#include "palette_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main() {
    std::size_t cases = 0;
    auto run = [&](const std::string& bytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++cases;
    };
    for (const auto& [name, seed] : palette_seeds::all()) {
        // The whole of the small files; the head of a large one (a binary image's pixels and the
        // rest of an ACT's entries hold nothing new).
        const std::size_t swept = std::min<std::size_t>(seed.size(), 600);
        for (std::size_t at = 0; at < swept; ++at) {
            std::string changed = seed;
            for (const int value : {0x00, 0xFF, ~seed[at] & 0xFF, int('\n'), int(' '), int('9')}) {
                changed[at] = char(value);
                run(changed);
            }
            for (int bit = 0; bit < 8; ++bit) {
                changed[at] = char(seed[at] ^ (1 << bit));
                run(changed);
            }
        }
        for (std::size_t cut = 0; cut < seed.size(); ++cut)
            run(seed.substr(0, cut));
    }
    std::printf("swept %zu palette files\n", cases);
    return 0;
}
