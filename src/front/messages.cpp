// Every text the program prints, stored once as the Shift_JIS (code page 932) bytes that go to the
// console, on every platform and whatever the locale. "%s" in a comment marks where a file name is
// put. A hex escape is never followed by a hex digit, which C++ would take into the escape.

#include "front/front.h"

#ifndef TILVAREX_VERSION
#error "TILVAREX_VERSION comes from the build (the CMake project's version)"
#endif

namespace tilvarex {
namespace {

// "２５６色モードじゃないですよね？" - this is not in 256-colour mode, is it?
constexpr std::string_view kNot256Colour =
    "\x82Q\x82T\x82U\x90\x46\x83\x82\x81[\x83h\x82\xB6\x82\xE1\x82\xC8\x82\xA2\x82\xC5\x82\xB7\x82\xE6\x82\xCB\x81H\n";

// "メモリが足りないようです。" - there does not seem to be enough memory.
constexpr std::string_view kOutOfMemory =
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xC8\x82\xA2\x82\xE6\x82\xA4\x82\xC5\x82\xB7\x81\x42\n";

constexpr std::string_view kCompleted = "completed.\n";

// The usage banner. The title line, "   簡易グラフィックコンバータ <TILVAREX> version 0.11" (a simple
// graphics converter), is as wide as the 53-sign rule on a console that shows the 13 kana and kanji
// double-width.
constexpr std::string_view kRule = "=====================================================\n";
constexpr std::string_view kTitle =
    "   \x8A\xC8\x88\xD5\x83O\x83\x89\x83t\x83\x42\x83\x62\x83N\x83R\x83\x93\x83o\x81[\x83^ <TILVAREX> version "
    TILVAREX_VERSION "\n";
// "usage:" and, after an ideographic space, the synopsis.
constexpr std::string_view kSynopsis =
    "usage:\n"
    "\x81@tilvarex [-t[LineNo]] InputFile [OutputFile]\n\n";
// "【オプション】" - options.
constexpr std::string_view kOptionsHeading = "\x81y\x83I\x83v\x83V\x83\x87\x83\x93\x81z\n";
// "　-t: テキスト形式で出力。lineNoの指定がない時は、" / "　　　行番号を付けない。" - -t writes the text
// form; when no lineNo is given, no line numbers are written.
constexpr std::string_view kOptionT =
    "\x81@-t: \x83\x65\x83L\x83X\x83g\x8C`\x8E\xAE\x82\xC5\x8Fo\x97\xCD\x81\x42lineNo\x82\xCC\x8Ew\x92\xE8"
    "\x82\xAA\x82\xC8\x82\xA2\x8E\x9E\x82\xCD\x81\x41\n"
    "\x81@\x81@\x81@\x8Ds\x94\xD4\x8D\x86\x82\xF0\x95t\x82\xAF\x82\xC8\x82\xA2\x81\x42\n\n";

std::string with_name(std::string_view before, const std::string& name) {
    std::string text(before);
    text += name;
    text += '\n';
    return text;
}

} // namespace

std::string outcome_message(Outcome outcome, const RunSettings& settings) {
    switch (outcome) {
    case Outcome::completed:
        return std::string(kCompleted);
    case Outcome::usage: {
        std::string banner = "\n";
        for (std::string_view piece : {kRule, kTitle, kRule, kSynopsis, kOptionsHeading, kOptionT})
            banner += piece;
        return banner;
    }
    case Outcome::cant_open_input:
        return with_name("Can't open file: ", settings.inputName);
    case Outcome::not_256_colour:
        return std::string(kNot256Colour);
    case Outcome::out_of_memory:
        return std::string(kOutOfMemory);
    case Outcome::width_out_of_range:
        return with_name("Bitmap width out of range: ", settings.inputName);
    case Outcome::data_too_short:
        return with_name("Bitmap data too short: ", settings.inputName);
    case Outcome::size_out_of_range:
        return with_name("Bitmap size out of range: ", settings.inputName);
    case Outcome::compression_not_supported:
        return with_name("Bitmap compression not supported: ", settings.inputName);
    case Outcome::data_corrupt:
        return with_name("Bitmap data is corrupt: ", settings.inputName);
    case Outcome::truncated:
        return with_name("Bitmap file is truncated: ", settings.inputName);
    case Outcome::cant_open_output:
        return with_name("Can't open file: ", settings.outputName);
    case Outcome::output_is_input:
        return with_name("Output is the input file: ", settings.outputName);
    case Outcome::cant_write_output:
        return with_name("Can't write file: ", settings.outputName);
    }
    return {};
}

int exit_status(Outcome outcome) {
    switch (outcome) {
    case Outcome::completed:
        return 0;
    case Outcome::usage:
        return 2;
    default:
        return 1;
    }
}

} // namespace tilvarex
