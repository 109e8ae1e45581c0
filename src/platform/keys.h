#pragma once
// Key codes of the frame's key events. Logical keys are SDL key codes: a
// character key is its Unicode code point (lower case), any other key its
// position with bit 30 set. Physical keys are positions (USB HID usage ids,
// SDL's scan codes). The SDL shell checks these values against SDL's own.
#include <cstdint>

namespace korvane::keys {

inline constexpr int32_t kNonCharacter = 1 << 30;
constexpr int32_t from_position(uint32_t position) { return static_cast<int32_t>(position) | kNonCharacter; }

// Logical keys.
inline constexpr int32_t kBackspace = 8;
inline constexpr int32_t kTab = 9;
inline constexpr int32_t kReturn = 13;
inline constexpr int32_t kEscape = 27;
inline constexpr int32_t kSpace = ' ';
inline constexpr int32_t kExclaim = '!';
inline constexpr int32_t kComma = ',';
inline constexpr int32_t kPeriod = '.';
inline constexpr int32_t kColon = ':';
inline constexpr int32_t kSemicolon = ';';
inline constexpr int32_t kDelete = 127;
inline constexpr int32_t kF2 = from_position(59);
inline constexpr int32_t kInsert = from_position(73);
inline constexpr int32_t kHome = from_position(74);
inline constexpr int32_t kPageUp = from_position(75);
inline constexpr int32_t kEnd = from_position(77);
inline constexpr int32_t kPageDown = from_position(78);
inline constexpr int32_t kRight = from_position(79);
inline constexpr int32_t kLeft = from_position(80);
inline constexpr int32_t kDown = from_position(81);
inline constexpr int32_t kUp = from_position(82);
// Letters and digits: their character, 'a' .. 'z', '0' .. '9'.

// Physical keys.
inline constexpr uint32_t kPos1 = 30;  // the digit row: 1 .. 9 are 30 .. 38, 0 is 39
inline constexpr uint32_t kPos9 = 38;
inline constexpr uint32_t kPos0 = 39;
inline constexpr uint32_t kPosSemicolon = 51;

}  // namespace korvane::keys
