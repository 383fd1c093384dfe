// The command table as the page knows it: each command's name with its
// argument keys and their kinds, from the described rows and records, held
// against ui/src/bridge/command_table.json (the page's test holds its typed
// map of the commands against that file).
#include <gtest/gtest.h>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "shell/commands/command_table.hpp"

namespace morvane::shell {
namespace {

template <class T>
constexpr std::string_view kind_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return "string?";
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return "u8";
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return "u64";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return "string[]";
  } else if constexpr (std::is_same_v<T, std::vector<std::uint64_t>>) {
    return "u64[]";
  } else {
    static_assert(!sizeof(T), "an argument kind the page's map does not know");
  }
}

// The file's text: one line per command, as the page's formatter keeps it.
std::string described_table() {
  using Rows = boost::describe::describe_members<CommandTable, boost::describe::mod_public>;
  std::string out = "{\n";
  bool first_row = true;
  boost::mp11::mp_for_each<Rows>([&](auto row) {
    using Row = std::remove_cvref_t<decltype(std::declval<CommandTable&>().*row.pointer)>;
    using Args = typename Row::args_type;
    out += first_row ? "  \"" : ",\n  \"";
    first_row = false;
    out += row.name;
    out += "\": {";
    bool first_key = true;
    boost::mp11::mp_for_each<boost::describe::describe_members<Args, boost::describe::mod_public>>(
        [&](auto member) {
          using Field = std::remove_cvref_t<decltype(std::declval<Args&>().*member.pointer)>;
          out += first_key ? " \"" : ", \"";
          first_key = false;
          out += member.name;
          out += "\": \"";
          out += kind_of<Field>();
          out += '"';
        });
    out += first_key ? "}" : " }";
  });
  out += "\n}\n";
  return out;
}

TEST(CommandTableDescription, IsThePagesCopy) {
  const std::string path = MORVANE_SOURCE_DIR "/ui/src/bridge/command_table.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), described_table())
      << path << " must say what the command table says; its text is:\n"
      << described_table();
}

}  // namespace
}  // namespace morvane::shell
