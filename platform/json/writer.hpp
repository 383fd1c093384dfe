#pragma once
// A compact JSON writer over plain values and Boost.Describe'd records.
//
// Records become objects with every described member, in declared order;
// std::vector, std::array, std::pair and std::tuple become arrays;
// std::optional is null when absent; texts are escaped and always come out as
// well-formed UTF-8; non-finite floats are null. There is no white space.
#include <array>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/type_traits.hpp"

namespace morvane::json {

// How a 32-bit float is written.
//  Shortest32: the shortest decimal that reads back as the same float (0.1f → 0.1).
//  Widened64:  the float widened to double, as the shortest decimal of that double
//              (0.1f → 0.10000000149011612).
// Doubles are always written as their shortest decimal. A number with an
// integral value keeps a fraction part (4.0, 100.0) unless it is written with
// an exponent (1e+20).
enum class FloatForm { Shortest32, Widened64 };

namespace detail {

// Appends `s` as a quoted JSON string. Ill-formed UTF-8 is replaced, one
// U+FFFD per maximal ill-formed subpart, so the output stays well-formed.
void append_string(std::string& out, std::string_view s);
void append_float(std::string& out, float v, FloatForm form);
void append_double(std::string& out, double v);
void append_unsigned(std::string& out, std::uint64_t v);
void append_signed(std::string& out, std::int64_t v);

template <class T> struct is_std_array : std::false_type {};
template <class T, std::size_t N> struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T> struct is_tuple_like : std::false_type {};
template <class A, class B> struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class... Ts> struct is_tuple_like<std::tuple<Ts...>> : std::true_type {};

template <class T>
inline constexpr bool is_described_record =
    boost::describe::has_describe_members<T>::value && !std::is_union_v<T>;

template <class> inline constexpr bool unsupported_type = false;

}  // namespace detail

template <class T>
void append_json(std::string& out, const T& v, FloatForm form);

namespace detail {

template <class Range>
void append_range(std::string& out, const Range& items, FloatForm form) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    append_json(out, item, form);
  }
  out.push_back(']');
}

template <class Tuple>
void append_tuple(std::string& out, const Tuple& t, FloatForm form) {
  out.push_back('[');
  std::apply(
      [&](const auto&... items) {
        bool first = true;
        ((out.append(first ? "" : ","), first = false, append_json(out, items, form)), ...);
      },
      t);
  out.push_back(']');
}

template <class T>
void append_record(std::string& out, const T& v, FloatForm form) {
  using Members =
      boost::describe::describe_members<T, boost::describe::mod_public |
                                               boost::describe::mod_inherited>;
  out.push_back('{');
  bool first = true;
  boost::mp11::mp_for_each<Members>([&](auto member) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(member.name);  // field names are identifiers: nothing to escape
    out.append("\":");
    append_json(out, v.*member.pointer, form);
  });
  out.push_back('}');
}

}  // namespace detail

// Appends the JSON text of `v` to `out`.
template <class T>
void append_json(std::string& out, const T& v, FloatForm form) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    out.append(v ? "true" : "false");
  } else if constexpr (std::is_same_v<U, float>) {
    detail::append_float(out, v, form);
  } else if constexpr (std::is_same_v<U, double>) {
    detail::append_double(out, v);
  } else if constexpr (std::is_same_v<U, char>) {
    static_assert(detail::unsupported_type<U>, "write a char as a string or as an integer type");
  } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>) {
    detail::append_unsigned(out, static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_integral_v<U>) {
    detail::append_signed(out, static_cast<std::int64_t>(v));
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    detail::append_string(out, std::string_view(v));
  } else if constexpr (std::is_same_v<U, std::nullopt_t>) {
    out.append("null");
  } else if constexpr (detail::is_optional<U>::value) {
    if (v) {
      append_json(out, *v, form);
    } else {
      out.append("null");
    }
  } else if constexpr (detail::is_vector<U>::value || detail::is_std_array<U>::value) {
    detail::append_range(out, v, form);
  } else if constexpr (detail::is_tuple_like<U>::value) {
    detail::append_tuple(out, v, form);
  } else if constexpr (detail::is_described_record<U>) {
    detail::append_record(out, v, form);
  } else {
    static_assert(detail::unsupported_type<U>, "no JSON form for this type");
  }
}

// The JSON text of `v`.
template <class T>
std::string to_json(const T& v, FloatForm form = FloatForm::Shortest32) {
  std::string out;
  append_json(out, v, form);
  return out;
}

}  // namespace morvane::json
