#pragma once
// The arguments of one invocation, decoded into the described argument record
// of its command in the same walk that reads the page's message (see
// shell/bridge/transport.cpp): each argument is looked up by its key (a
// repeated key yields its first value), keys that name no argument are
// ignored, and a value that is not an object counts as an object without
// keys. A failed decode is the shell's rejection text, naming the command
// and the key, and for a value that does not fit its place in the message.
#include <any>
#include <array>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/pfr/core.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/value_walk.hpp"

namespace morvane::shell {

template <class T>
using ArgResult = std::expected<T, std::string>;

template <class T>
using public_members = boost::describe::describe_members<T, boost::describe::mod_public>;

// True when every member of the aggregate T is in its BOOST_DESCRIBE_STRUCT
// list. A member left out compiles, and is then silently never read.
template <class T>
inline constexpr bool fully_described =
    boost::pfr::tuple_size_v<T> == boost::mp11::mp_size<public_members<T>>::value;

class Arguments {
 public:
  // None were sent: they read as an empty object.
  Arguments() = default;
  template <class Args>
  static Arguments of(Args decoded) {
    Arguments a;
    a.state_ = std::any(std::move(decoded));
    return a;
  }
  static Arguments rejected(std::string text) {
    Arguments a;
    a.state_ = std::move(text);
    return a;
  }

  // The record of the command `command`, whose arguments these are, or the
  // rejection text of their decoding.
  template <class Args>
  ArgResult<Args> get(std::string_view command) const;

 private:
  std::variant<std::monostate, std::string, std::any> state_;
};

namespace arguments_detail {

using json::Value;

// Each reads `v` into `out`. False when the text is not well-formed (the walk
// then fails); otherwise `failure` holds the decoder's message, placed, when
// the value does not fit.
bool decode_value(Value& v, std::string& out, std::optional<std::string>& failure);
bool decode_value(Value& v, std::uint8_t& out, std::optional<std::string>& failure);
bool decode_value(Value& v, std::uint64_t& out, std::optional<std::string>& failure);
bool decode_value(Value& v, std::optional<std::string>& out, std::optional<std::string>& failure);
bool decode_value(Value& v, std::vector<std::string>& out, std::optional<std::string>& failure);
bool decode_value(Value& v, std::vector<std::uint64_t>& out, std::optional<std::string>& failure);

std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_key(std::string_view command, std::string_view key, std::string_view message);

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class Args>
constexpr auto key_names() {
  std::array<std::string_view, boost::mp11::mp_size<public_members<Args>>::value> names{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<public_members<Args>>([&](auto m) { names[i++] = m.name; });
  return names;
}

// The record, or the rejection of the first argument in declared order that
// is missing (and not optional) or did not fit.
template <class Args, std::size_t N>
ArgResult<Args> settled(std::string_view command, Args record, const std::array<bool, N>& seen,
                        std::array<std::optional<std::string>, N>& failure) {
  std::optional<std::string> rejection;
  std::size_t index = 0;
  boost::mp11::mp_for_each<public_members<Args>>([&](auto member) {
    using Field = std::remove_cvref_t<decltype(std::declval<Args&>().*member.pointer)>;
    if (!rejection) {
      if (failure[index]) {
        rejection = invalid_key(command, member.name, *failure[index]);
      } else if (!seen[index] && !is_optional_v<Field>) {
        rejection = missing_key(command, member.name);
      }
    }
    ++index;
  });
  if (rejection) return std::unexpected(std::move(*rejection));
  return record;
}

}  // namespace arguments_detail

// Decodes the arguments value `args` of an invocation of `command` (a value
// of the message's walk, which this consumes) into the described record
// `Args`. False when the text is not well-formed; otherwise `out` holds the
// record or the rejection text.
template <class Args>
bool decode_arguments(std::string_view command, json::Value& args, Arguments& out) {
  namespace ad = arguments_detail;
  static_assert(fully_described<Args>,
                "a member of this argument record is missing from its BOOST_DESCRIBE_STRUCT list");
  using Members = public_members<Args>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Members>::value;
  static constexpr auto kNames = ad::key_names<Args>();

  Args record{};
  std::array<bool, kCount> seen{};
  std::array<std::optional<std::string>, kCount> failure{};
  json::Kind kind;
  if (!args.kind(kind)) return false;
  if (kind != json::Kind::Object || kCount == 0) {
    if (!args.skip()) return false;
  } else if (!args.members([&](std::string_view key, json::Value& value) {
               std::size_t index = 0;
               while (index < kCount && kNames[index] != key) ++index;
               if (index == kCount || seen[index]) return value.skip();
               seen[index] = true;
               if constexpr (kCount > 0) {
                 return boost::mp11::mp_with_index<kCount>(index, [&](auto I) {
                   using M = boost::mp11::mp_at_c<Members, decltype(I)::value>;
                   return ad::decode_value(value, record.*M::pointer, failure[index]);
                 });
               } else {
                 return true;
               }
             })) {
    return false;
  }
  auto result = ad::settled(command, std::move(record), seen, failure);
  out = result ? Arguments::of(std::move(*result)) : Arguments::rejected(std::move(result.error()));
  return true;
}

template <class Args>
ArgResult<Args> Arguments::get(std::string_view command) const {
  if (const auto* text = std::get_if<std::string>(&state_)) return std::unexpected(*text);
  if (const auto* decoded = std::get_if<std::any>(&state_)) {
    if (const auto* record = std::any_cast<Args>(decoded)) return *record;
    return std::unexpected("arguments decoded for another command than " + std::string(command));
  }
  constexpr std::size_t kCount = boost::mp11::mp_size<public_members<Args>>::value;
  std::array<std::optional<std::string>, kCount> failure{};
  return arguments_detail::settled(command, Args{}, std::array<bool, kCount>{}, failure);
}

}  // namespace morvane::shell
