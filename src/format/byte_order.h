// Byte order, the one place it is spelled out: bitmaps store their fields little-endian, both forms
// write theirs high byte first. Bytes are put together one at a time, so every host reads alike.
#pragma once

#include <cstdint>

namespace tilvarex {

inline std::uint16_t read_u16le(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t read_u32le(const std::uint8_t* bytes) {
    return std::uint32_t(read_u16le(bytes)) | std::uint32_t(read_u16le(bytes + 2)) << 16;
}

inline std::uint16_t read_u16be(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Each writer puts the value at `at` and returns the end of what it wrote.
inline std::uint8_t* put_u16be(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
    return at + 2;
}

inline std::uint8_t* put_u16le(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    return at + 2;
}

inline std::uint8_t* put_u32le(std::uint8_t* at, std::uint32_t value) {
    return put_u16le(put_u16le(at, static_cast<std::uint16_t>(value)), static_cast<std::uint16_t>(value >> 16));
}

} // namespace tilvarex
