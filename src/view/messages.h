// Every text tilvarex-view prints, in one place: its usage, and the sentences of its lines on
// standard error, each the text after "tilvarex-view: " (and the file's name where one leads it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tilvarex::view {

extern const std::string_view kUsage;

// Misuse of the command line.
std::string forms_clash();
std::string needs_value(std::string_view option);
std::string scale_out_of_range(std::string_view value);
std::string unknown_option(std::string_view option);
std::string second_input(std::string_view input);
std::string no_input();
std::string output_name_clash(std::string_view output, bool namesPng, bool asksPng);
std::string picture_onto_terminal();

// Reading the input.
std::string cannot_be_read(const std::string& reason);
std::string does_not_fit(std::size_t bytes);
std::string empty_file();
std::string foreign_picture(std::string_view input, bool png);
std::string longer_than_any_form(std::uint64_t largest);
std::string too_long_for_binary(std::string_view head);

// The picture and the form.
std::string no_pixels(int width, int height);
std::string png_without_pixels(bool negative);
std::string negative_for_bitmap(std::string_view input, bool width);
std::string bitmap_too_large(std::uint64_t bytes, std::uint64_t largest);
std::string shown_every(int width, int columns, int step);
std::string no_colour_terminal(const std::string& reason);

// Writing the output.
std::string cannot_be_written(const std::string& reason);
std::string exists_already(std::string_view output);
std::string cannot_be_created(const std::string& reason);
std::string output_is_input();
std::string belongs_to_another(std::string_view output);
std::string own_memory();

} // namespace tilvarex::view
