#pragma once
// The arguments object of one command invocation, decoded key by key. A
// failed decode is the shell's rejection text, naming the command and the key.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::shell {

template <class T>
using ArgResult = std::expected<T, std::string>;

class Arguments {
 public:
  // An empty object.
  Arguments();
  // `json` is the arguments value as the page sent it. Anything that is not
  // a JSON object counts as an object without keys.
  static Arguments parse(std::string_view json);

  // `command` names the command in the rejection texts.
  ArgResult<std::string> string(std::string_view command, std::string_view key) const;
  ArgResult<std::optional<std::string>> optional_string(std::string_view command,
                                                        std::string_view key) const;
  ArgResult<std::uint8_t> u8(std::string_view command, std::string_view key) const;
  ArgResult<std::vector<std::string>> string_list(std::string_view command,
                                                  std::string_view key) const;
  ArgResult<std::vector<std::uint64_t>> u64_list(std::string_view command,
                                                 std::string_view key) const;

  struct Parsed;

 private:
  std::shared_ptr<const Parsed> parsed_;  // immutable, so copies may share it
};

}  // namespace morvane::shell
