// The JSON number grammar against its regular expression, and the once-
// rounded conversions against strtof and strtod.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "platform/json/number_text.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

template <class F>
bool same_bits(F a, F b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s = fuzz::as_text(data, size);
  const bool ours = json::detail::is_json_number(s);
  // std::regex recurses per character, so only short texts go through it.
  if (size <= 200) {
    static const std::regex grammar(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    const bool expected = std::regex_match(s.begin(), s.end(), grammar);
    fuzz::check(ours == expected, "is_json_number disagrees with the JSON grammar", s);
  }
  if (!ours) return 0;
  fuzz::check(json::detail::has_fraction_or_exponent(s) ==
                  (s.find_first_of(".eE") != std::string_view::npos),
              "has_fraction_or_exponent is wrong", s);
  const std::string copy(s);
  const float f = json::detail::nearest_float(s);
  const double d = json::detail::nearest_double(s);
  fuzz::check(same_bits(f, std::strtof(copy.c_str(), nullptr)), "nearest_float differs from strtof",
              copy.substr(0, 200));
  fuzz::check(same_bits(d, std::strtod(copy.c_str(), nullptr)),
              "nearest_double differs from strtod", copy.substr(0, 200));
  return 0;
}
