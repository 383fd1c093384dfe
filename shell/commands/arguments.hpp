#pragma once
// The arguments object of one command invocation, as the page sent it, and
// its decoding into the command's described argument record: one pass over
// the text, each argument looked up by its key (a repeated key yields its
// first value), keys that name no argument ignored. A failed decode is the
// shell's rejection text, naming the command and the key.
#include <simdjson.h>

#include <array>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/reader.hpp"

namespace morvane::shell {

template <class T>
using ArgResult = std::expected<T, std::string>;

class Arguments {
 public:
  // An empty object.
  Arguments() : text_(std::string_view("{}")) {}
  // `json` is the arguments value as the page sent it, kept as text: it is
  // read when the command decodes it. Anything that is not a well-formed JSON
  // object counts as an object without keys.
  explicit Arguments(std::string_view json) : text_(json) {}

  simdjson::padded_string_view text() const { return text_; }

 private:
  simdjson::padded_string text_;
};

namespace arguments_detail {

using od_value = simdjson::ondemand::value;

// The decoder's message for a value that does not fit, or none. Each leaves
// `out` holding the decoded value on success.
std::optional<std::string> decode_value(od_value& v, std::string& out);
std::optional<std::string> decode_value(od_value& v, std::uint8_t& out);
std::optional<std::string> decode_value(od_value& v, std::uint64_t& out);
std::optional<std::string> decode_value(od_value& v, std::optional<std::string>& out);
std::optional<std::string> decode_value(od_value& v, std::vector<std::string>& out);
std::optional<std::string> decode_value(od_value& v, std::vector<std::uint64_t>& out);

std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_key(std::string_view command, std::string_view key, std::string_view message);

// The reader's parser for this thread: argument texts are small, and each
// thread decodes one at a time.
simdjson::ondemand::parser& thread_parser();

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

}  // namespace arguments_detail

// Decodes the arguments of `command` into the described record `Args`. The
// failure reported is that of the first argument in declared order that is
// missing (and not optional) or does not decode.
template <class Args>
ArgResult<Args> decode_arguments(std::string_view command, const Arguments& args) {
  namespace ad = arguments_detail;
  using Members = boost::describe::describe_members<Args, boost::describe::mod_public>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Members>::value;

  if constexpr (kCount == 0) {
    return Args{};  // nothing to look up
  } else {
    Args out{};
    std::array<bool, kCount> seen{};
    std::array<std::optional<std::string>, kCount> failure{};
    auto walked = json::read_members(ad::thread_parser(), args.text(), out,
                                     [&](std::size_t index, ad::od_value& value, auto& field) {
                                       if (seen[index]) return;
                                       seen[index] = true;
                                       failure[index] = ad::decode_value(value, field);
                                     });
    if (!walked) {
      out = Args{};
      seen = {};
      failure = {};
    }

    std::optional<std::string> rejection;
    std::size_t index = 0;
    boost::mp11::mp_for_each<Members>([&](auto member) {
      using Field = std::remove_cvref_t<decltype(out.*member.pointer)>;
      if (!rejection) {
        if (failure[index]) {
          rejection = ad::invalid_key(command, member.name, *failure[index]);
        } else if (!seen[index] && !ad::is_optional_v<Field>) {
          rejection = ad::missing_key(command, member.name);
        }
      }
      ++index;
    });
    if (rejection) return std::unexpected(std::move(*rejection));
    return out;
  }
}

}  // namespace morvane::shell
