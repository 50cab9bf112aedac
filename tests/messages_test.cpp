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
        {Outcome::version, "tilvarex " TILVAREX_VERSION "\n", 0},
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
        {Outcome::output_is_input, "Output is the input file: out.0\n", 1},
        {Outcome::cant_write_output, "Can't write file: out.0\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture::decode_cp932(tilvarex::outcome_message(c.outcome, settings)), c.text);
        EXPECT_EQ(tilvarex::exit_status(c.outcome), c.status);
    }
}

// Each text is kept once, in UTF-8; its Shift_JIS bytes, decoded independently, are the same text,
// and so is what a UTF-8 terminal is shown. Names are put in as they are, in both.
TEST(Messages, ShiftJisAndUtf8AreTheSameText) {
    tilvarex::RunSettings settings;
    settings.inputName = "caf\xC3\xA9.bmp";
    settings.outputName = "out.0";
    for (int o = int(Outcome::completed); o <= int(Outcome::cant_write_output); ++o) {
        const auto outcome = Outcome(o);
        SCOPED_TRACE(o);
        const std::string utf8 = tilvarex::outcome_message(outcome, settings, tilvarex::ConsoleEncoding::utf8);
        const std::string sjis = tilvarex::outcome_message(outcome, settings, tilvarex::ConsoleEncoding::shift_jis);
        EXPECT_EQ(sjis.find('?'), std::string::npos) << "a character the table lacks";
        if (utf8.find("caf") == std::string::npos) {
            EXPECT_EQ(fixture::decode_cp932(sjis), utf8);
        } else {
            EXPECT_EQ(sjis, utf8);  // ASCII around the name, and the name's own bytes
        }
    }
    const std::string help = tilvarex::outcome_message(Outcome::help, settings);
    EXPECT_TRUE(help.starts_with(tilvarex::outcome_message(Outcome::usage, settings)));
    EXPECT_NE(help.find("Exit status: 0 completed, 1 a failure"), std::string::npos);
    EXPECT_EQ(tilvarex::exit_status(Outcome::help), 0);
}

// The warning for listings whose numbers pass 32767, at its edges, with the start or the step
// that would number every line.
TEST(Messages, NumberingWarning) {
    const struct {
        std::int16_t start, step;
        std::size_t lines;
        const char* warning;
    } cases[] = {
        {100, 10, 3267, ""},  // 100 + 10 x 3266 = 32760
        {100, 10, 3268, "line numbers stop at 32760 on line 3267 of 3268; 1 lines stay unnumbered; "
                        "start at 97 or lower to number every line, or rise by 9 or less (-t100,9)"},
        {7, 10, 3277, ""},    // 7 + 10 x 3276 = 32767
        {1, 10, 3278, "line numbers stop at 32761 on line 3277 of 3278; 1 lines stay unnumbered; "
                      "no start numbers every line rising by 10; -t1,9 does"},
        {32767, 10, 2, "line numbers stop at 32767 on line 1 of 2; 1 lines stay unnumbered; "
                       "start at 32757 or lower to number every line"},
        {30000, 10, 4000, "line numbers stop at 32760 on line 277 of 4000; 3723 lines stay unnumbered; "
                          "no start numbers every line rising by 10; -t1,8 does"},
        {1, 1, 32767, ""},    // 1 + 32766 = 32767
        {1, 1, 32768, "line numbers stop at 32767 on line 32767 of 32768; 1 lines stay unnumbered; "
                      "no numbering can number every line of a listing this long (32767 lines at most)"},
        {10, 5, 6552, ""},    // 10 + 5 x 6551 = 32765
        {10, 5, 6553, "line numbers stop at 32765 on line 6552 of 6553; 1 lines stay unnumbered; "
                      "start at 7 or lower to number every line, or rise by 4 or less (-t10,4)"},
        {0, 10, 100000, ""},
        {-5, 10, 100000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.step << " " << c.lines);
        EXPECT_EQ(tilvarex::numbering_warning(c.start, c.step, c.lines), c.warning);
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

namespace {

// The note beside the depth message says why: a count of colours wins over what the head says.
TEST(Notes, RefusalDetailForTooManyColours) {
    tilvarex::ReadFacts png;  // a PNG: no bitmap head to speak of
    png.headBytes = 0;
    png.colours = 4085;
    const std::string detail = tilvarex::refusal_detail(tilvarex::Outcome::not_256_colour, png);
    EXPECT_NE(detail.find("4085 colours"), std::string::npos) << detail;
    EXPECT_NE(detail.find("-colors 256"), std::string::npos) << detail;
    tilvarex::ReadFacts empty;
    EXPECT_EQ(tilvarex::refusal_detail(tilvarex::Outcome::not_256_colour, empty), "the file is empty");
}

} // namespace
