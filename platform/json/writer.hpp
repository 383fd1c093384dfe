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
#include <cstring>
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

// Writes straight into the storage of a std::string: the string is grown
// ahead (by doubling) and trimmed to the bytes written when the sink goes.
class Sink {
 public:
  explicit Sink(std::string& out) noexcept : out_(out), used_(out.size()) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { out_.resize(used_); }

  // A place for at least `n` more bytes; `commit` the end of what was written.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) grow(n);
    return out_.data() + used_;
  }
  void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - out_.data()); }
  std::size_t written() const noexcept { return used_; }
  // Makes room for about `n` more bytes at once, so that a long text does not
  // grow through many reallocations.
  void expect(std::size_t n);

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }

 private:
  void grow(std::size_t n);
  void resize_uncleared(std::size_t size);

  std::string& out_;
  std::size_t used_;
};

// Writes `s` as a quoted JSON string. Ill-formed UTF-8 is replaced, one
// U+FFFD per maximal ill-formed subpart, so the output stays well-formed.
void write_string(Sink& out, std::string_view s);
void write_float(Sink& out, float v, FloatForm form);
void write_double(Sink& out, double v);
void write_unsigned(Sink& out, std::uint64_t v);
void write_signed(Sink& out, std::int64_t v);

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_tuple_like : std::false_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct is_tuple_like<std::tuple<Ts...>> : std::true_type {};

template <class T>
inline constexpr bool is_described_record =
    boost::describe::has_describe_members<T>::value && !std::is_union_v<T>;

template <class>
inline constexpr bool unsupported_type = false;

template <class T>
using described_members = boost::describe::describe_members<T, boost::describe::mod_public |
                                                                   boost::describe::mod_inherited>;

// `,"field":` for every field of T, in declared order.
template <class T>
const auto& member_keys() {
  static const auto keys = [] {
    std::array<std::string, boost::mp11::mp_size<described_members<T>>::value> k;
    std::size_t i = 0;
    boost::mp11::mp_for_each<described_members<T>>([&](auto m) {
      k[i++] = std::string(",\"") + m.name + "\":";  // field names are identifiers
    });
    return k;
  }();
  return keys;
}

template <class T>
void write(Sink& out, const T& v, FloatForm form);

template <class Range>
void write_range(Sink& out, const Range& items, FloatForm form) {
  out.put('[');
  bool first = true;
  for (const auto& item : items) {
    if (first) {
      const std::size_t before = out.written();
      write(out, item, form);
      // The rest is taken to be about as long as the first element.
      if (items.size() > 1) out.expect((out.written() - before + 1) * (items.size() - 1));
      first = false;
      continue;
    }
    out.put(',');
    write(out, item, form);
  }
  out.put(']');
}

template <class Tuple>
void write_tuple(Sink& out, const Tuple& t, FloatForm form) {
  out.put('[');
  std::apply(
      [&](const auto&... items) {
        bool first = true;
        ((first ? void() : out.put(','), first = false, write(out, items, form)), ...);
      },
      t);
  out.put(']');
}

template <class T>
void write_record(Sink& out, const T& v, FloatForm form) {
  const auto& keys = member_keys<T>();
  out.put('{');
  std::size_t i = 0;
  boost::mp11::mp_for_each<described_members<T>>([&](auto member) {
    out.put(i == 0 ? std::string_view(keys[0]).substr(1) : std::string_view(keys[i]));
    ++i;
    write(out, v.*member.pointer, form);
  });
  out.put('}');
}

template <class T>
void write(Sink& out, const T& v, FloatForm form) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    out.put(v ? std::string_view("true") : std::string_view("false"));
  } else if constexpr (std::is_same_v<U, float>) {
    write_float(out, v, form);
  } else if constexpr (std::is_same_v<U, double>) {
    write_double(out, v);
  } else if constexpr (std::is_same_v<U, char>) {
    static_assert(unsupported_type<U>, "write a char as a string or as an integer type");
  } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>) {
    write_unsigned(out, static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_integral_v<U>) {
    write_signed(out, static_cast<std::int64_t>(v));
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    write_string(out, std::string_view(v));
  } else if constexpr (std::is_same_v<U, std::nullopt_t>) {
    out.put("null");
  } else if constexpr (is_optional<U>::value) {
    if (v) {
      write(out, *v, form);
    } else {
      out.put("null");
    }
  } else if constexpr (is_vector<U>::value || is_std_array<U>::value) {
    write_range(out, v, form);
  } else if constexpr (is_tuple_like<U>::value) {
    write_tuple(out, v, form);
  } else if constexpr (is_described_record<U>) {
    write_record(out, v, form);
  } else {
    static_assert(unsupported_type<U>, "no JSON form for this type");
  }
}

}  // namespace detail

// Appends the JSON text of `v` to `out`.
template <class T>
void append_json(std::string& out, const T& v, FloatForm form) {
  detail::Sink sink(out);
  detail::write(sink, v, form);
}

// The JSON text of `v`.
template <class T>
std::string to_json(const T& v, FloatForm form = FloatForm::Shortest32) {
  std::string out;
  append_json(out, v, form);
  return out;
}

}  // namespace morvane::json
