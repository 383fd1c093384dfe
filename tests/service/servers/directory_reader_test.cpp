// The directory text: members in order, repeated names, all-or-nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "service/servers/directory_reader.hpp"

namespace morvane::service {
namespace {

using ::testing::StartsWith;

// Builds an object-form record with every field. host is pasted in as raw JSON, so passing "null"
// gives a JSON null rather than a string. The doubled braces are literal braces for fmt.
std::string record(std::string_view name, std::string_view host = R"("h")") {
  return fmt::format(
      R"({{"name":"{}","host":{},"game_port":1,"query_port":2,"flags":0,"players":0,)"
      R"("slots":0,"queue":0,"map":"m","time":"","is_1pp":false,"day_factor":0,)"
      R"("night_factor":0,"modded":false,"is_modded":false,"offline":false}})",
      name, host);
}

// The same record in positional form, with 23 values, the name first and the host second.
const std::string kArrayRecord =
    R"(["arr","h",1,2,null,null,0,0,0,0,"m","",false,0,null,0,null,false,false,null,null,null,false])";

TEST(JsonDirectory, MembersInTextOrderWithRepeatsKept) {
  const std::string text = "{\"b:1\":" + record("first") + ",\n\"a\\u003a2\":" + kArrayRecord +
                           ",\"b:1\":" + record("second") + "}\n";
  // The result is a list of key and record pairs in text order rather than a map, so both "b:1"
  // members survive.
  const auto r = read_directory(text);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].first, "b:1");
  EXPECT_EQ((*r)[0].second.name, "first");
  EXPECT_EQ((*r)[1].first, "a:2");  // the escape is decoded in the key
  EXPECT_EQ((*r)[1].second.name, "arr");
  EXPECT_EQ((*r)[2].first, "b:1");  // inserted last, so the later record wins
  EXPECT_EQ((*r)[2].second.name, "second");
}

TEST(JsonDirectory, OneBadRecordFailsTheWhole) {
  const std::string text = "{\"a:1\":" + record("ok") + ",\n\"b:1\":" + record("bad", "null") +
                           ",\"c:1\":" + record("ok") + "}";
  const auto r = read_directory(text);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message,
              StartsWith("invalid type: null, expected a string at line 2 column"));

  std::string missing = record("x");
  // Erasing the host member together with its value and comma leaves otherwise valid JSON that
  // lacks a required field.
  missing.erase(missing.find(R"("host")"), std::string_view(R"("host":"h",)").size());
  EXPECT_THAT(read_directory("{\"a:1\":" + missing + "}").error().message,
              StartsWith("missing field `host`"));
  EXPECT_THAT(read_directory(R"({"a:1":"x"})").error().message,
              StartsWith("invalid type: string, expected struct Server at line 1 column 8"));
}

TEST(JsonDirectory, TopLevelMustBeOneObject) {
  // White space around the object is allowed, and an empty object reads as an empty list.
  const auto empty = read_directory(" {} \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(read_directory("[]"));
  EXPECT_FALSE(read_directory(""));
  // A byte-order mark before the object counts as a fault.
  EXPECT_FALSE(read_directory("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(read_directory(R"({"a:1":)" + record("x")));  // unclosed
}

// Whatever follows the object is named where it stands, however long the
// text before it.
TEST(JsonDirectory, DataAfterTheObjectFailsWhereItStands) {
  const std::string big = "{\"a:1\":" + record("x") + ",\n\"b:1\":" + record("y") + "}";
  // If the newline is at index p, the closing brace is at column size-p-1, so size-p is the column
  // of the byte after it.
  const std::size_t column = big.size() - big.rfind('\n');  // of the first byte after the brace
  for (const std::string& tail :
       std::vector<std::string>{" x", " 1", "]", std::string(1, '\0'), "\u00a0", " {}"}) {
    SCOPED_TRACE(testing::PrintToString(tail));
    EXPECT_EQ(
        read_directory("{}" + tail).error().message,
        fmt::format("trailing characters at line 1 column {}", tail.starts_with(' ') ? 4 : 3));
    EXPECT_EQ(read_directory(big + tail).error().message,
              fmt::format("trailing characters at line 2 column {}",
                          column + (tail.starts_with(' ') ? 1 : 0)));
  }
}

TEST(JsonDirectory, ControlCharacterInAStringIsNamedWhereItIs) {
  const std::string text = "{\"a:1\":" +
                           record(
                               "bad\x1b"
                               "c") +
                           ",\n\"b:1\":" + record("y") + "}";
  EXPECT_EQ(read_directory(text).error().message,
            "control character `\\u{1b}` inside a string at line 1 column 20");
  EXPECT_EQ(read_directory("{\"a\tb\":1}").error().message,
            "control character `\\t` inside a string at line 1 column 4");
}

// A body that is not the directory is named by its first fault, where it
// stands: a stray backslash before a control character, a word that is no
// literal.
TEST(JsonDirectory, TheFirstFaultIsNamedWhereItStands) {
  const std::string one = "{\"a\": " + record("x");
  // one ends at column one.size(), so after a single space the next byte is at one.size()+2.
  const std::size_t after = one.size() + 2;  // the column after the record and a space
  const std::pair<std::string, std::string> cases[] = {
      {one + " \\\" , \"b\": \"x\x01\"}",
       fmt::format("malformed JSON: a backslash outside a string at line 1 column {}", after)},
      {one + ", \"b\": \"x\x01\"}",
       fmt::format("control character `\\u{{1}}` inside a string at line 1 column {}", after + 8)},
      {"no such case", "invalid literal `no` at line 1 column 1"},
      {"trux", "invalid literal `trux` at line 1 column 1"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(read_directory(text).error().message, error) << text;
  }
}

}  // namespace
}  // namespace morvane::service
