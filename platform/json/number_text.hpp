#pragma once
// JSON number texts: the grammar check and conversions that round once,
// straight from the decimal text.
#include <string_view>

namespace morvane::json::detail {

// True when `s` is exactly one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s);

// True when a JSON number text has a fraction part or an exponent.
bool has_fraction_or_exponent(std::string_view s);

// The 32-bit float nearest to the number `s` (which must pass is_json_number).
// A value beyond the float range becomes an infinity of its sign; a value too
// small for the smallest subnormal becomes a zero of its sign.
float nearest_float(std::string_view s);
double nearest_double(std::string_view s);

}  // namespace morvane::json::detail
