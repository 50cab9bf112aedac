#include "palette/palette.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <random>
#include <type_traits>
#include <cstring>
#include <new>

namespace tilvarex {

PaletteBuilder::PaletteBuilder(Palette& palette, Order order, const PaletteChoice& choice)
    : palette_(palette), order_(order), multiplier_(draw_multiplier()), choice_(choice) {
    // Colour 0's key hashes to slot 0, colour 1's elsewhere (draw_multiplier() sees to it), so an
    // empty slot 0 holds colour 1's key and every other empty slot colour 0's: neither can be
    // found where it stands.
    slotKeys_[0] = key_of(1);
    if (choice_.transparency != Transparency::none) {
        base_ = 1;
        const auto& k = choice_.keyColour;
        palette_[0] = choice_.transparency == Transparency::key ? PaletteEntry{k[2], k[1], k[0]} : PaletteEntry{};
    }
    nextIndex_ = base_;
    if (!choice_.byWords && choice_.given == nullptr)
        return;
    wordIndex_.assign(32768, kNoIndex);
    if (const GivenPalette* given = choice_.given) {
        // The lowest entry of each word wins: entries are put in from the last down.
        for (std::size_t i = std::min<std::size_t>(given->count, 256); i-- > choice_.firstEntry;)
            if (given->words[i] < 32768)
                wordIndex_[given->words[i]] = std::uint16_t(i);
    }
    if (choice_.transparency == Transparency::key)
        wordIndex_[choice_.key] = 0;
}

std::uint32_t PaletteBuilder::draw_multiplier() {
    std::uint64_t seed = 0;
    try {
        std::random_device device;
        seed = std::uint64_t(device()) << 32 | device();
    } catch (...) {
        // No source of randomness here: the clock is one a file cannot know in advance either.
    }
    seed ^= std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (;;) {
        // splitmix64's finaliser spreads every bit of the seed.
        seed += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        const auto multiplier = std::uint32_t(z ^ (z >> 31)) | 1u;
        // Odd, and colour 1's key (256) must not fall in slot 0.
        if (((key_of(1) * multiplier) >> 20) != 0)
            return multiplier;
    }
}

bool PaletteBuilder::fits() const {
    if (choice_.given != nullptr)
        return true;
    return choice_.byWords ? words_ <= 256 - base_ : colours_ <= 256 - base_;
}

ColourWord PaletteBuilder::word_of(std::uint32_t colour) const {
    const PaletteEntry e = entry_of(colour);
    return colour_word(e);
}

PaletteEntry PaletteBuilder::entry_of(std::uint32_t colour) const {
    // A colour is its first byte, then the second, then the third, from the low bits up.
    const auto low = std::uint8_t(colour), middle = std::uint8_t(colour >> 8), high = std::uint8_t(colour >> 16);
    return order_ == Order::rgb ? PaletteEntry{high, middle, low} : PaletteEntry{low, middle, high};
}

ColourAt PaletteBuilder::colour_at(std::uint32_t colour, std::uint64_t at) const {
    const PaletteEntry e = entry_of(colour);
    return {e.red, e.green, e.blue, at};
}

bool PaletteBuilder::mark_seen(std::uint32_t colour) {
    if (seen_.empty())
        seen_.assign(kCountingBytes / sizeof(std::uint64_t), 0);
    std::uint64_t& bits = seen_[colour >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (colour & 63);
    const bool fresh = !(bits & bit);
    bits |= bit;
    return fresh;
}

std::uint8_t PaletteBuilder::add(std::uint32_t key) {
    const std::uint32_t colour = key >> 8;
    std::size_t slot = slot_of(key);
    for (; used_[slot]; slot = (slot + 1) % kSlots)
        if (slotKeys_[slot] == key)
            return slotIndices_[slot];
    // A new colour; its word is counted too, for a picture that turns out to have too many. A
    // colour of the key's word is transparent: index 0, and no colour of the picture.
    const ColourWord word = word_of(colour);
    if (choice_.transparency == Transparency::key && word == choice_.key) {
        slotKeys_[slot] = key;
        slotIndices_[slot] = 0;
        used_[slot] = true;
        return 0;
    }
    count_word(word);
    if (colours_ < 256 - base_) {
        const auto index = static_cast<std::uint8_t>(colours_ + base_);
        slotKeys_[slot] = key;
        slotIndices_[slot] = index;
        used_[slot] = true;
        palette_[index] = entry_of(colour);
        ++colours_;
        return index;
    }
    // Past 256 colours every colour is told apart by one bit of its own; the first 256 are in the
    // table and get their bits now.
    if (seen_.empty())
        for (std::size_t s = 0; s < kSlots; ++s)
            if (used_[s] && (slotIndices_[s] != 0 || base_ == 0))
                mark_seen(slotKeys_[s] >> 8);
    if (mark_seen(colour))
        ++colours_;
    return 0;
}

PaletteBuilder::ColourKind PaletteBuilder::new_colour(std::uint32_t colour, ColourWord word, std::uint64_t at,
                                                      bool record) {
    if (choice_.transparency == Transparency::key && word == choice_.key)
        return kTransparentColour;  // index 0, and no colour of the picture
    ++colours_;
    if (count_word(word)) {
        if (choice_.given == nullptr && nextIndex_ < 256) {
            wordIndex_[word] = std::uint16_t(nextIndex_);
            palette_[nextIndex_++] = entry_of(colour);
        }
    }
    if (wordIndex_[word] == kNoIndex) {
        if (choice_.given != nullptr)
            ++missing_.count;
        note_missing(colour, at);
        return kMissingColour;
    }
    // The colours of a palette's words: at most 512 a word, so at most 131072 in all.
    if (record)
        firstPixel_.emplace(colour, at);
    return kPresentColour;
}

bool PaletteBuilder::count_word(ColourWord word) {
    std::uint64_t& bits = wordsSeen_[word >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (word & 63);
    if (bits & bit)
        return false;
    bits |= bit;
    ++words_;
    return true;
}

std::uint8_t PaletteBuilder::index_of_word(ColourWord word) const {
    const std::uint16_t index = wordIndex_[word];
    return index == kNoIndex ? 0 : std::uint8_t(index);
}

void PaletteBuilder::seen_again(std::size_t slot, std::uint64_t at) {
    if (at >= slotFirst_[slot])
        return;
    slotFirst_[slot] = at;
    if (slotKind_[slot] == kMissingColour)
        note_missing(slotKeys_[slot] >> 8, at);
}

void PaletteBuilder::note_missing(std::uint32_t colour, std::uint64_t at) {
    if (choice_.given == nullptr)
        return;  // past 256 words: only counted
    std::vector<ColourAt>& first = missing_.first;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (missingColours_[i] == colour) {
            first[i].at = std::min(first[i].at, at);
            return;
        }
    if (first.size() < MissingColours::kShown) {
        first.push_back(colour_at(colour, at));
        missingColours_.push_back(colour);
        return;
    }
    // Only the colours of the earliest first pixels are kept: the latest gives way.
    const auto latest = std::max_element(first.begin(), first.end(), first_pixel_before);
    if (at < latest->at) {
        missingColours_[std::size_t(latest - first.begin())] = colour;
        *latest = colour_at(colour, at);
    }
}

std::uint8_t PaletteBuilder::word_index(std::uint32_t key, std::uint64_t at) {
    std::size_t slot = slot_of(key);
    for (; used_[slot]; slot = (slot + 1) % kSlots)
        if (slotKeys_[slot] == key) {
            seen_again(slot, at);
            return slotIndices_[slot];
        }
    const std::uint32_t colour = key >> 8;
    const ColourWord word = word_of(colour);
    if (cached_ < kCached) {
        // Every colour seen so far is in the table, so this one is new: it joins them.
        ++cached_;
        used_[slot] = true;
        slotKeys_[slot] = key;
        slotFirst_[slot] = at;
        slotKind_[slot] = new_colour(colour, word, at, false);
        return slotIndices_[slot] = index_of_word(word);
    }
    if (mark_seen(colour)) {
        new_colour(colour, word, at, true);
    } else if (!inOrder_) {
        // Seen before, but perhaps further down or to the right.
        if (wordIndex_[word] == kNoIndex)
            note_missing(colour, at);
        else if (auto found = firstPixel_.find(colour); found != firstPixel_.end())
            found->second = std::min(found->second, at);
    }
    return index_of_word(word);
}

MissingColours PaletteBuilder::missing() const {
    MissingColours sorted = missing_;
    std::sort(sorted.first.begin(), sorted.first.end(), first_pixel_before);
    return sorted;
}

std::vector<MergedColours> PaletteBuilder::merges() const {
    // Each word's colours by their first pixels: the first of a word, then every later one.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> colours(firstPixel_.begin(), firstPixel_.end());
    for (std::size_t s = 0; s < kSlots; ++s)
        if (used_[s] && slotKind_[s] == kPresentColour)
            colours.emplace_back(slotKeys_[s] >> 8, slotFirst_[s]);
    std::sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::unordered_map<ColourWord, std::size_t> firstOfWord;
    std::vector<MergedColours> merges;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto [found, first] = firstOfWord.try_emplace(word_of(colours[i].first), i);
        if (!first)
            merges.push_back({colour_at(colours[found->second].first, colours[found->second].second),
                              colour_at(colours[i].first, colours[i].second)});
    }
    return merges;
}

template <std::size_t Step>
bool PaletteBuilder::map_pixels(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at,
                                std::size_t dx) {
    try {
        // A pixel's first three bytes, from the low bits up: one load of four bytes, shifted up a
        // byte to cut the fourth off, is its key.
        // Pictures of long runs of one colour (sprite sheets, pixel art) find their pixel's key
        // in the last one's before any table: one compare.
        std::uint32_t lastKey = 0xFF;  // no colour's key: a key's low byte is 0
        std::uint8_t lastIndex = 0;
        auto key_at = [](const std::uint8_t* pixel) {
            std::uint32_t bytes;
            std::memcpy(&bytes, pixel, sizeof bytes);
            if constexpr (std::endian::native == std::endian::big)
                bytes = (bytes >> 24 & 0xFF) | (bytes >> 8 & 0xFF00) | (bytes << 8 & 0xFF0000);
            return bytes << 8;
        };
        // Most pixels find their key in its own slot and cost nothing more. A colour not found
        // there is new, or further on: numbered by colour, or (by words, or to a given palette)
        // through the word table; pixels mapped out of order keep each colour's least position.
        // Each way has a loop of its own.
        auto run = [&](auto byWords, auto track) {
            auto index_of = [&](const std::uint8_t* pixel, std::size_t i) {
                const std::uint32_t key = key_at(pixel);
                if (key == lastKey)
                    return lastIndex;
                const std::size_t slot = slot_of(key);
                if (slotKeys_[slot] == key) {
                    if constexpr (decltype(track)::value)
                        seen_again(slot, at + i * dx);
                    lastIndex = slotIndices_[slot];
                } else if constexpr (decltype(byWords)::value) {
                    lastIndex = word_index(key, at + i * dx);
                } else {
                    lastIndex = add(key);
                }
                lastKey = key;
                return lastIndex;
            };
            std::size_t i = 0;
            for (; i + 4 <= n; i += 4) {
                out[i] = index_of(pixels + Step * i, i);
                out[i + 1] = index_of(pixels + Step * (i + 1), i + 1);
                out[i + 2] = index_of(pixels + Step * (i + 2), i + 2);
                out[i + 3] = index_of(pixels + Step * (i + 3), i + 3);
            }
            for (; i < n; ++i)
                out[i] = index_of(pixels + Step * i, i);
        };
        using yes = std::true_type;
        using no = std::false_type;
        if (wordIndex_.empty())
            run(no(), no());
        else if (inOrder_)
            run(yes(), no());
        else
            run(yes(), yes());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PaletteBuilder::map(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at,
                         std::size_t dx) {
    return map_pixels<3>(pixels, n, out, at, dx);
}

bool PaletteBuilder::map4(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at,
                          std::size_t dx) {
    return map_pixels<4>(pixels, n, out, at, dx);
}

bool PaletteBuilder::map_rgba(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at,
                              std::size_t dx) {
    // Most rows are opaque throughout, which one AND over the pixels shows; only the others are
    // counted pixel by pixel.
    std::uint32_t every = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * i, sizeof pixel);
        every &= pixel;
    }
    const unsigned opaque = std::endian::native == std::endian::little ? every >> 24 : every & 0xFF;
    std::uint64_t below = 0, partly = 0;
    for (std::size_t i = 0; i < n && opaque != 0xFF; ++i) {
        const unsigned alpha = pixels[4 * i + 3];
        below += alpha < 128;
        partly += alpha - 1 < 254;
    }
    transparent_ += below;
    partly_ += partly;
    if (choice_.transparency != Transparency::alpha || below == 0)
        return map_pixels<4>(pixels, n, out, at, dx);
    // Runs of opaque pixels are numbered; transparent ones take 0 and are no colour.
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i;
        while (end < n && pixels[4 * end + 3] >= 128)
            ++end;
        if (end > i && !map_pixels<4>(pixels + 4 * i, end - i, out + i, at + i * dx, dx))
            return false;
        for (i = end; i < n && pixels[4 * i + 3] < 128; ++i)
            out[i] = 0;
    }
    return true;
}

void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette,
                                  std::size_t used, bool keepZero) {
    std::array<int, 256> renumbered;
    renumbered.fill(-1);
    int next = 0;
    if (keepZero) {
        renumbered[0] = next++;
        ++used;
    }
    const std::size_t count = width * height;
    // The first pixel of each used colour, in order; the search ends once every one is found.
    for (std::size_t i = 0; i < count && std::size_t(next) < used; ++i)
        if (renumbered[pixels[i]] < 0)
            renumbered[pixels[i]] = next++;
    for (int& n : renumbered)
        if (n < 0)
            n = next++;
    bool same = true;
    std::array<std::uint8_t, 256> table;
    Palette reordered;
    for (std::size_t old = 0; old < 256; ++old) {
        table[old] = std::uint8_t(renumbered[old]);
        reordered[std::size_t(renumbered[old])] = palette[old];
        same = same && renumbered[old] == int(old);
    }
    if (same)
        return;
    palette = reordered;
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

} // namespace tilvarex
