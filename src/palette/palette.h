// The palette stage: what is decided about a picture's colours, whichever reader read it.
//
//  - The palette of a truecolour picture, built from its pixels (builder.cpp): its distinct
//    colours in the order they first appear, top row first and left to right, each pixel given its
//    colour's index. A picture of more than 256 colours has no such palette; its colours are still
//    counted, exactly, so that the refusal can say how many there are.
//  - The colours that merge in the colour words (merges.cpp): which entries can, and which pairs
//    of the colours a picture uses do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "picture/picture.h"

namespace tilvarex {

// How a truecolour picture's pixels are numbered: by their colours, in the order they first
// appear; by their colour words in that order (byWords); or to a given palette, each colour taking
// the lowest entry of its word from firstEntry up, and colours of no such entry counted as missing.
// With transparency, transparent pixels take index 0 and no colour: entry 0 is black (the key
// colour under a key), and the colours are numbered from 1.
struct PaletteChoice {
    bool byWords = false;
    const GivenPalette* given = nullptr;
    std::size_t firstEntry = 0;
    Transparency transparency = Transparency::none;
    ColourWord key = 0;
    std::array<std::uint8_t, 3> keyColour{};
};

inline PaletteChoice palette_choice(const LoadOptions& options) {
    return {options.byWords, options.given, options.firstEntry, options.transparency, options.key, options.keyColour};
}

class PaletteBuilder {
public:
    // The order of a pixel's bytes: red, green, blue (PNG), or blue, green, red (a bitmap's own).
    enum class Order { rgb, bgr };
    PaletteBuilder(Palette& palette, Order order = Order::rgb, const PaletteChoice& choice = PaletteChoice());

    // Gives each of n pixels its index in out: 8-bit channels in the builder's order, three bytes
    // a pixel, or four with map4 (the fourth ignored). Pixel i stands at y * width + x = at + i * dx
    // of the picture, for the notes on merged and missing colours. A colour seen first gets the
    // next index; past 256 colours (or words) the pixels are only counted. The pixels must be
    // readable for kSlack bytes past the last one. False when the count needed memory that could
    // not be had.
    bool map(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at = 0, std::size_t dx = 1);
    bool map4(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at = 0, std::size_t dx = 1);
    // Red, green, blue and alpha: the alpha is counted, and under alpha transparency a pixel of
    // alpha below 128 takes index 0.
    bool map_rgba(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at = 0,
                  std::size_t dx = 1);
    std::uint64_t transparent_pixels() const { return transparent_; }
    std::uint64_t partly_transparent_pixels() const { return partly_; }
    static constexpr std::size_t kSlack = 1;
    // Pixels mapped in another order than top row first, left to right (bottom-up rows, Adam7's
    // passes): a colour's first pixel is then the least of its pixels, not the first mapped.
    void out_of_order() { inOrder_ = false; }

    // The memory the count of colours past 256 takes: one bit per 24-bit colour.
    static constexpr std::size_t kCountingBytes = (std::size_t(1) << 24) / 8;

    std::uint64_t colours() const { return colours_; }
    std::uint64_t words() const { return words_; }
    // Whether every pixel has its index: at most 256 colours, or words by words; always with a
    // given palette, whose missing colours are told by missing().
    bool fits() const;
    // Once every pixel is mapped, by words or to a given palette: the colours that merge in a
    // word, each later one with the first of its word, in the order the later ones first appear.
    std::vector<MergedColours> merges() const;
    MissingColours missing() const;

private:
    template <std::size_t Step>
    bool map_pixels(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out, std::uint64_t at, std::size_t dx);
    // The index of a colour not found in its own slot, by its key: found further on, or new.
    std::uint8_t add(std::uint32_t key);
    // By words or to a given palette: the index of a colour not the last one's.
    std::uint8_t word_index(std::uint32_t key, std::uint64_t at);
    // Counts a word; true when it is new.
    bool count_word(ColourWord word);
    // A word's index, or 0 for a word that has none (missing, or past 256 words).
    std::uint8_t index_of_word(ColourWord word) const;
    // A colour seen again in its slot: its first pixel, where pixels come out of order.
    void seen_again(std::size_t slot, std::uint64_t at);
    // Counts a new colour and its word (numbering the word by words); what kind of colour it is,
    // and with `record` its first pixel kept for the merges.
    enum ColourKind : std::uint8_t { kTransparentColour, kPresentColour, kMissingColour };
    ColourKind new_colour(std::uint32_t key, ColourWord word, std::uint64_t at, bool record);
    void note_missing(std::uint32_t key, std::uint64_t at);
    // Marks a colour as seen; false when it was already.
    bool mark_seen(std::uint32_t colour);
    ColourWord word_of(std::uint32_t colour) const;
    PaletteEntry entry_of(std::uint32_t colour) const;
    ColourAt colour_at(std::uint32_t colour, std::uint64_t at) const;
    // A colour's key: the colour shifted up a byte (so that a load of four bytes, shifted, is the
    // key of its first three), and its slot by multiplicative hashing with a multiplier drawn
    // afresh for every picture, so that no file can choose colours that share a slot; the table
    // is probed linearly from there.
    static constexpr std::uint32_t key_of(std::uint32_t colour) { return colour << 8; }
    std::size_t slot_of(std::uint32_t key) const { return std::size_t((key * multiplier_) >> 20); }
    static std::uint32_t draw_multiplier();

    static constexpr std::size_t kSlots = 4096;  // a sixteenth full at most: 256 colours
    static constexpr std::uint16_t kNoIndex = 0xFFFF;
    Palette& palette_;
    Order order_;
    std::uint32_t multiplier_;
    PaletteChoice choice_;
    bool inOrder_ = true;
    // Each slot: a colour's key and its index. An empty slot holds a key that does not hash to
    // it, so that a colour found in its own slot needs no other test.
    std::array<std::uint32_t, kSlots> slotKeys_{};
    std::array<std::uint8_t, kSlots> slotIndices_{};
    std::array<bool, kSlots> used_{};
    std::vector<std::uint64_t> seen_;            // one bit per 24-bit colour, once needed
    std::array<std::uint64_t, 32768 / 64> wordsSeen_{};
    std::uint64_t colours_ = 0, words_ = 0;
    // By words or to a given palette: each word's index (kNoIndex: none yet, or none given), and
    // the first pixel of each colour a word has, for the merges.
    std::vector<std::uint16_t> wordIndex_;
    // The first kCached colours live in the slots as well, with their first pixels and kinds;
    // later ones are told apart by the seen bits.
    static constexpr std::size_t kCached = kSlots / 2;
    std::size_t cached_ = 0;
    std::array<std::uint64_t, kSlots> slotFirst_{};
    std::array<ColourKind, kSlots> slotKind_{};
    std::unordered_map<std::uint32_t, std::uint64_t> firstPixel_;  // at most 512 colours a word
    std::size_t nextIndex_ = 0;
    std::size_t base_ = 0;  // the first index a colour takes: 1 with transparency
    std::uint64_t transparent_ = 0, partly_ = 0;
    MissingColours missing_;
    std::vector<std::uint32_t> missingColours_;  // the colours of missing_.first
};

// Gives the indices of a picture new numbers in the order they first appear in its rows (top row
// first, left to right), and its palette the same order; entries no pixel uses keep their place
// after the used ones. For a picture whose palette was built in another order than the rows';
// `used` is how many entries its pixels use (256 when not known).
// With keepZero, index 0 (transparent pixels) keeps its place and the others are numbered from 1.
void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette,
                                  std::size_t used = 256, bool keepZero = false);

// Two palette entries that differ at 8 bits but give the same colour word, so the picture loses
// the difference between them.
struct ColourMerge {
    std::uint8_t first = 0, later = 0;  // palette indices
};

// The entries that share their colour word with an entry of another colour: the only ones whose
// use can merge colours.
std::array<bool, 256> merge_candidates(const Palette& palette);

// The colours the picture uses that merge, from where each entry is first used (kNotUsed for an
// entry no pixel uses): for every colour word that k used colours share, k - 1 pairs, each later
// colour (by its first pixel) with the first. An entry of the same colour as one before it is the
// same colour, and no pair.
std::vector<ColourMerge> colour_merges(const Palette& palette, const FirstUses& firstUse);

// The same merges as the colours and first pixels they are.
std::vector<MergedColours> merged_colours(const Palette& palette, const FirstUses& firstUse);

// An indexed picture's entries mapped to a given palette: entry i keeps its index when i is below
// the palette's count and the palette's word i is its word; any other takes the lowest entry of
// its word. An entry whose word is in no entry is missing (and maps to 0).
// With transparency, the transparent entries map to 0 and the others to entries from 1 up; a
// word found only at entry 0 is missing.
struct GivenMapping {
    std::array<std::uint8_t, 256> table{};
    std::array<bool, 256> missing{};
};
GivenMapping map_to_given(const Palette& own, const GivenPalette& given,
                          const std::array<bool, 256>* transparent = nullptr);

// An indexed picture's transparent entries moved to index 0: t, the lowest transparent entry its
// pixels use, or when none is used the lowest entry no pixel uses, swaps places with entry 0 (in
// the palette and in the table for the pixels), and every other transparent entry maps to 0.
// Nothing fits when all 256 entries are used and none is transparent.
struct TransparentMove {
    std::array<std::uint8_t, 256> table{};
    bool fits = true;
};
TransparentMove move_transparent_to_zero(Palette& palette, const std::array<bool, 256>& transparent,
                                         const std::array<std::uint64_t, 256>& counts);

// How many pixels use each entry.
std::array<std::uint64_t, 256> entry_counts(Picture& picture);

// The colours of the missing entries that the picture uses (first uses known), in the order they
// first appear; entries of one colour are one colour.
MissingColours missing_colours(const Palette& own, const std::array<bool, 256>& missing, const FirstUses& firstUse);

} // namespace tilvarex
