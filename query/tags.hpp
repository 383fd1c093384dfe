#pragma once
// The DayZ keyword tags of an A2S_INFO reply ("no3rd", "lqs12", "etm4.0",
// "entm6.0", "mod", and the in-game time as the last tag) and the small
// readers for their values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::query {

// Every "inf" (lower case, left to right, no overlaps) replaced by "-1": a
// server that sends etminf means a factor of -1.
std::string replace_inf(std::string_view text);

// An optional "+" and one or more ASCII digits worth at most 255 (leading
// zeros allowed). Anything else, blanks included, does not read.
std::optional<std::uint8_t> read_tag_u8(std::string_view text);

// An optional sign, then decimal digits with an optional point (digits on at
// least one side) and optional exponent, or one of inf, infinity, nan in any
// letter case. No blanks, no hex, no "nan(...)". The value is the nearest
// 32-bit float; beyond the float range it is infinite.
std::optional<float> read_tag_float(std::string_view text);

// The fields the tags carry, as the tag rules set them.
struct TagFields {
  bool is_1pp = false;        // a tag "no3rd"
  bool modded = false;        // a tag "mod"
  std::uint8_t queue = 0;     // the first "lqs" tag
  float day_factor = 0.0f;    // the first "etm" tag
  float night_factor = 0.0f;  // the first "entm" tag
  std::string time;           // the last tag
  bool operator==(const TagFields&) const = default;
};

// Splits `keywords` at every comma (nothing trimmed, empty tags kept) and
// applies the tag rules. Only the first tag of each prefix is read; when
// its value does not read the field is 0.
TagFields read_tags(std::string_view keywords);

}  // namespace morvane::query
