// Every console text, decoded from its Shift_JIS bytes and compared with what it must read.

#include <gtest/gtest.h>

#include "front/front.h"
#include "support/cp932.h"

namespace {

using tilvarex::Outcome;

const char* const kBanner =
    "\n"
    "=====================================================\n"
    "   簡易グラフィックコンバータ <TILVAREX> version " TILVAREX_VERSION "\n"
    "=====================================================\n"
    "usage:\n"
    "　tilvarex [-t[LineNo]] InputFile [OutputFile]\n"
    "\n"
    "【オプション】\n"
    "　-t: テキスト形式で出力。lineNoの指定がない時は、\n"
    "　　　行番号を付けない。\n"
    "\n";

TEST(Messages, EachOutcomeHasItsTextAndStatus) {
    tilvarex::RunSettings settings;
    settings.inputName = "in.bmp";
    settings.outputName = "out.0";
    const struct {
        Outcome outcome;
        const char* text;
        int status;
    } cases[] = {
        {Outcome::completed, "completed.\n", 0},
        {Outcome::usage, kBanner, 2},
        {Outcome::cant_open_input, "Can't open file: in.bmp\n", 1},
        {Outcome::not_256_colour, "２５６色モードじゃないですよね？\n", 1},
        {Outcome::out_of_memory, "メモリが足りないようです。\n", 1},
        {Outcome::width_out_of_range, "Bitmap width out of range: in.bmp\n", 1},
        {Outcome::data_too_short, "Bitmap data too short: in.bmp\n", 1},
        {Outcome::size_out_of_range, "Bitmap size out of range: in.bmp\n", 1},
        {Outcome::compression_not_supported, "Bitmap compression not supported: in.bmp\n", 1},
        {Outcome::data_corrupt, "Bitmap data is corrupt: in.bmp\n", 1},
        {Outcome::truncated, "Bitmap file is truncated: in.bmp\n", 1},
        {Outcome::cant_open_output, "Can't open file: out.0\n", 1},
        {Outcome::cant_write_output, "Can't write file: out.0\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture::decode_cp932(tilvarex::outcome_message(c.outcome, settings)), c.text);
        EXPECT_EQ(tilvarex::exit_status(c.outcome), c.status);
    }
}

TEST(Messages, TitleLineIsAsWideAsTheRule) {
    // The 13 kana and kanji are two bytes, and two columns, each.
    const std::string banner = tilvarex::outcome_message(Outcome::usage, {});
    const std::size_t title = banner.find("   ");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(banner.find('\n', title) - title, 53u);
}

TEST(Messages, NamesAreCarriedWhole) {
    tilvarex::RunSettings settings;
    settings.inputName = std::string(5000, 'n') + "%s%d.bmp";
    EXPECT_EQ(tilvarex::outcome_message(Outcome::truncated, settings),
              "Bitmap file is truncated: " + settings.inputName + "\n");
}

} // namespace
