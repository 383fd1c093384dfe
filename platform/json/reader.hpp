#pragma once
// Strict decoding of Boost.Describe'd records from JSON (simdjson On-Demand).
//
// A record is read from a JSON object (fields by exact name; keys that name no
// field are skipped but must be well-formed; a repeated field or a missing
// required field fails, naming the field) or from a JSON array holding every
// field in declared order, optional ones as null when absent. Integers take no
// fraction or exponent and must fit their type; floats round once, straight
// from the decimal text, to the nearest value of their type; std::optional
// accepts null. Errors name the first fault in the text, with its line and
// column.
#include <fmt/format.h>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/read_context.hpp"
#include "platform/json/type_traits.hpp"

namespace morvane::json {

namespace detail {

// The unqualified name of T as the compiler spells it ("Server" for
// morvane::query::Server).
template <class T>
constexpr std::string_view type_name() {
  constexpr std::string_view pretty = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "T = ";
  constexpr std::size_t from = pretty.find(marker) + marker.size();
  constexpr std::size_t to = pretty.find_first_of(";]", from);
  constexpr std::string_view full = pretty.substr(from, to - from);
  constexpr std::size_t colons = full.rfind("::");
  return colons == std::string_view::npos ? full : full.substr(colons + 2);
}

}  // namespace detail

// The record's name in decoding errors: "struct Server", "struct ModInfo", ...
// Specialise it for a record whose type name should not be used.
template <class T>
inline const std::string record_name = "struct " + std::string(detail::type_name<T>());

// Decodes one record, or a std::vector of records (a JSON array), from `text`.
// Only white space may follow the value.
template <class T>
std::expected<T, ReadError> from_json(std::string_view text);

namespace detail {

template <class>
inline constexpr bool unreadable = false;

template <class T>
using members_of = boost::describe::describe_members<T, boost::describe::mod_public |
                                                            boost::describe::mod_inherited>;

template <class T>
bool read_value(ReadContext& c, od::value& v, T& out);

template <class T>
constexpr auto field_names() {
  std::array<std::string_view, boost::mp11::mp_size<members_of<T>>::value> names{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<members_of<T>>([&](auto m) { names[i++] = m.name; });
  return names;
}

// Reads field `index` of `out` from `v`.
template <class T>
bool read_field(ReadContext& c, od::value& v, T& out, std::size_t index) {
  using Members = members_of<T>;
  return boost::mp11::mp_with_index<boost::mp11::mp_size<Members>::value>(index, [&](auto I) {
    using M = boost::mp11::mp_at_c<Members, decltype(I)::value>;
    return read_value(c, v, out.*M::pointer);
  });
}

template <class T>
bool read_record_object(ReadContext& c, od::value& v, T& out) {
  using Members = members_of<T>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Members>::value;
  static constexpr auto kNames = field_names<T>();

  std::array<bool, kCount> seen{};
  std::size_t hint = 0;  // records usually list their fields in order
  const bool read = for_each_member(c, v, [&](od::field& field, const char* key_at) {
    std::size_t index = kCount;
    // The hinted name is compared in place, up to its closing quote (the
    // parser's padding covers a read past a short key): the key is measured
    // and searched for only when it is not the next field.
    if (hint < kCount && field.key().unsafe_is_equal(kNames[hint])) {
      index = hint;
    } else {
      std::string_view key;
      if (!key_text(c, field, key_at, key)) return false;
      for (std::size_t i = 0; i < kCount; ++i) {
        if (kNames[i] == key) {
          index = i;
          break;
        }
      }
    }
    if (index == kCount) return skip_value(c, field.value());
    if (seen[index])
      return c.fail_value(key_at, fmt::format("duplicate field `{}`", kNames[index]));
    seen[index] = true;
    hint = index + 1;
    return read_field(c, field.value(), out, index);
  });
  if (!read) return false;

  // Required fields that were not given fail, the first in declared order.
  std::size_t i = 0;
  bool complete = true;
  boost::mp11::mp_for_each<Members>([&](auto m) {
    using Field = std::remove_cvref_t<decltype(out.*m.pointer)>;
    if (complete && !seen[i]) {
      if constexpr (is_optional<Field>::value) {
        out.*m.pointer = std::nullopt;
      } else {
        complete = c.fail_value(c.just_closed(), fmt::format("missing field `{}`", m.name));
      }
    }
    ++i;
  });
  return complete;
}

template <class T>
bool read_record_array(ReadContext& c, od::value& v, T& out) {
  constexpr std::size_t kCount = boost::mp11::mp_size<members_of<T>>::value;
  const auto wrong_length = [&](const char* where, std::size_t length) {
    return c.fail_value(where, fmt::format("invalid length {}, expected {} with {} elements",
                                           length, record_name<T>, kCount));
  };

  std::size_t length = 0;
  const char* extra_at = nullptr;
  const bool read = for_each_element(c, v, [&](od::value& element) {
    if (length < kCount) return read_field(c, element, out, length++);
    if (extra_at == nullptr) extra_at = ReadContext::start_of(element);
    ++length;
    return skip_value(c, element);
  });
  if (!read) return false;
  if (length < kCount) return wrong_length(c.just_closed(), length);
  if (length > kCount) return wrong_length(extra_at, length);
  return true;
}

template <class T>
bool read_record(ReadContext& c, od::value& v, T& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind == od::json_type::object) return read_record_object(c, v, out);
  if (kind == od::json_type::array) return read_record_array(c, v, out);
  return c.fail_type(v, kind, record_name<T>);
}

template <class E, class A>
bool read_vector(ReadContext& c, od::value& v, std::vector<E, A>& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::array) return c.fail_type(v, kind, "an array");
  out.clear();
  return for_each_element(
      c, v, [&](od::value& element) { return read_value(c, element, out.emplace_back()); });
}

template <class T>
bool read_value(ReadContext& c, od::value& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(c, v, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return read_float(c, v, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_double(c, v, out);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, char>) {
    std::uint64_t value = 0;
    if (!read_unsigned(c, v, std::numeric_limits<T>::max(), value)) return false;
    out = static_cast<T>(value);
    return true;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>) {
    std::int64_t value = 0;
    if (!read_signed(c, v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value)) {
      return false;
    }
    out = static_cast<T>(value);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(c, v, out);
  } else if constexpr (is_optional<T>::value) {
    bool null = false;
    if (!check_null(c, v, null)) return false;
    if (null) {
      out = std::nullopt;
      return true;
    }
    if (!out) out.emplace();
    return read_value(c, v, *out);
  } else if constexpr (is_vector<T>::value) {
    return read_vector(c, v, out);
  } else if constexpr (boost::describe::has_describe_members<T>::value) {
    return read_record(c, v, out);
  } else {
    static_assert(unreadable<T>, "no JSON reading for this type");
  }
}

// Reads the whole text as one T; only white space may follow.
template <class T>
bool read_root(ReadContext& c, T& out) {
  od::json_type kind;
  if (auto e = c.doc().type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::object && kind != od::json_type::array) {
    if constexpr (is_vector<T>::value) {
      return c.fail_root_type(kind, "an array");
    } else {
      return c.fail_root_type(kind, record_name<T>);
    }
  }
  od::value root;
  if (auto e = c.doc().get_value().get(root)) return c.fail_simdjson(e);
  if (!read_value(c, root, out)) return false;
  return expect_end(c);
}

}  // namespace detail

template <class T>
std::expected<T, ReadError> from_json(std::string_view text) {
  static_assert(detail::is_vector<T>::value || boost::describe::has_describe_members<T>::value,
                "from_json reads a record or a vector");
  const simdjson::padded_string padded(text);
  detail::od::parser parser;
  T out{};
  auto read = [&](detail::ReadContext& c) { return detail::read_root(c, out); };
  if (auto done = detail::read_text(parser, padded, read); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return out;
}

}  // namespace morvane::json

namespace morvane::json {

namespace detail {

template <class T, class RecordFor>
bool read_record_members_of(ReadContext& c, RecordFor& record_for) {
  od::json_type kind;
  if (auto e = c.doc().type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::object) {
    return c.fail_root_type(kind, fmt::format("an object of {} records", record_name<T>));
  }
  // Taken as a value, not as the document's root object: the root object
  // checks up front that the text ends in its closing brace, and would
  // report anything after it as a text that ended early, at its start.
  od::value root;
  if (auto e = c.doc().get_value().get(root)) return c.fail_simdjson(e);
  return for_each_field(c, root,
                        [&](std::string_view key, const char*, od::value& value) {
                          return read_record(c, value, record_for(key));
                        }) &&
         expect_end(c);
}

}  // namespace detail

// Reads the JSON object `text`, whose every member holds one record T, in
// text order, a repeated key each time: `record_for(key)` gives the T that
// the member's value is read into. Only white space may follow the object.
// Fails, naming the place, at the first value that is not a T, or when the
// text is not one well-formed object.
template <class T, class RecordFor>
std::expected<void, ReadError> read_record_members(Parser& parser, PaddedText text,
                                                   RecordFor&& record_for) {
  static_assert(boost::describe::has_describe_members<T>::value,
                "read_record_members reads records");
  auto read = [&](detail::ReadContext& c) {
    return detail::read_record_members_of<T>(c, record_for);
  };
  return detail::read_text(parser.impl().parser, detail::padded_view(text), read);
}

}  // namespace morvane::json
