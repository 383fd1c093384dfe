#pragma once
// Boost.JSON as an independent reading of the texts the strict reader
// accepts. Include this header in exactly one file of a program: it compiles
// Boost.JSON's sources in (header-only mode).
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/src.hpp>
#include <boost/mp11/algorithm.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/type_traits.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace morvane::fuzz {

// Boost.JSON's parse of `text` (deep nesting allowed). Absent when the text
// is not JSON, or when Boost.JSON alone refuses it: an exponent beyond
// INT_MAX is valid JSON that it does not read.
inline std::optional<boost::json::value> boost_parse(std::string_view text, bool& refused_number) {
  boost::json::parse_options options;
  options.max_depth = 100000;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec, {}, options);
  refused_number = ec == boost::json::error::exponent_overflow;
  if (ec) return std::nullopt;
  return v;
}

template <class T>
using described = boost::describe::describe_members<T, boost::describe::mod_public |
                                                           boost::describe::mod_inherited>;

// Whether the reader's value `ours` says what Boost.JSON read as `v` (null
// for an absent optional). Floats only have to agree roughly (within a
// relative 1e-6), as Boost.JSON does not round once.
template <class T>
bool same_value(const boost::json::value* v, const T& ours) {
  if constexpr (json::detail::is_optional<T>::value) {
    if (!ours) return v == nullptr || v->is_null();
    return v != nullptr && same_value(v, *ours);
  } else {
    if (v == nullptr) return false;
    if constexpr (std::is_same_v<T, bool>) {
      return v->is_bool() && v->get_bool() == ours;
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!v->is_number()) return false;
      const double d = v->to_number<double>();
      // Boost.JSON scales the digits by a power of ten: for extreme exponents
      // it yields an infinity or a NaN of its own (0e39967295 reads as NaN).
      // Such a value says nothing; the values themselves are checked against
      // strtof/strtod by the json_number target.
      if (!std::isfinite(d)) return true;
      if (std::isinf(ours)) return std::abs(d) >= 3.4e38 && (d < 0) == (ours < 0);
      const double tolerance = 1e-6 * std::abs(d) + 1e-38;
      return std::abs(d - static_cast<double>(ours)) <= tolerance ||
             (std::is_same_v<T, float> && std::abs(d) >= 3.4e38);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
      if (v->is_uint64()) return v->get_uint64() == ours;
      return v->is_int64() && v->get_int64() >= 0 &&
             static_cast<std::uint64_t>(v->get_int64()) == ours;
    } else if constexpr (std::is_integral_v<T>) {
      if (v->is_int64()) return v->get_int64() == ours;
      return v->is_uint64() && v->get_uint64() == static_cast<std::uint64_t>(ours);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return v->is_string() && std::string_view(v->get_string()) == ours;
    } else if constexpr (json::detail::is_vector<T>::value) {
      if (!v->is_array() || v->get_array().size() != ours.size()) return false;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!same_value(&v->get_array()[i], ours[i])) return false;
      }
      return true;
    } else {
      // A record: an object by field name, or an array in field order.
      bool same = true;
      std::size_t index = 0;
      if (v->is_array() && v->get_array().size() != boost::mp11::mp_size<described<T>>::value)
        return false;
      if (!v->is_array() && !v->is_object()) return false;
      boost::mp11::mp_for_each<described<T>>([&](auto m) {
        const boost::json::value* field = nullptr;
        if (v->is_array()) {
          field = &v->get_array()[index];
        } else {
          field = v->get_object().if_contains(m.name);
        }
        ++index;
        if (same && !same_value(field, ours.*m.pointer)) {
          same = false;
          std::fprintf(stderr, "field `%s` differs from Boost.JSON's reading\n", m.name);
        }
      });
      return same;
    }
  }
}

}  // namespace morvane::fuzz
