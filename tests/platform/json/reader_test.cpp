// The strict record reader: forms, field rules, numbers, places in errors.
#include "platform/json/reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/json/writer.hpp"
#include "query/server.hpp"
#include "service/maps/map_info.hpp"
#include "service/mods/mod_info.hpp"

namespace morvane::json {
namespace {

using query::Server;
using service::MapInfo;
using service::ModInfo;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every field of the fixture record, in order, as JSON value texts.
const std::vector<std::pair<std::string, std::string>> kAlphaMembers = {
    {"name", R"("Alpha")"},
    {"host", R"("1.2.3.4")"},
    {"game_port", "2302"},
    {"query_port", "27016"},
    {"country", R"("DE")"},
    {"region", R"("Europe")"},
    {"flags", "2"},
    {"players", "10"},
    {"slots", "60"},
    {"queue", "3"},
    {"map", R"("chernarusplus")"},
    {"time", R"("12:30")"},
    {"is_1pp", "true"},
    {"day_factor", "4"},
    {"day_length", "0.5"},
    {"night_factor", "8.5"},
    {"night_length", "null"},
    {"modded", "true"},
    {"is_modded", "false"},
    {"is_passworded", "false"},
    {"mods", "[1559212036,4294967295]"},
    {"ping", "null"},
    {"offline", "false"},
};

// The fixture as an object, with the member `key` replaced by `replacement`
// (whole `"key":value` texts, or nothing to drop it).
std::string server_with(std::string_view key, std::string_view replacement) {
  std::string text = "{";
  for (const auto& [name, value] : kAlphaMembers) {
    const std::string member = name == key ? std::string(replacement) : "\"" + name + "\":" + value;
    if (member.empty()) continue;
    if (text.size() > 1) text += ",";
    text += member;
  }
  return text + "}";
}

std::string server_without(std::initializer_list<std::string_view> keys) {
  std::string text = "{";
  for (const auto& [name, value] : kAlphaMembers) {
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) continue;
    text += (text.size() > 1 ? ",\"" : "\"") + name + "\":" + value;
  }
  return text + "}";
}

std::string server_object() { return server_with("", ""); }

std::string server_array() {
  std::string text = "[";
  for (const auto& [name, value] : kAlphaMembers) text += (text.size() > 1 ? "," : "") + value;
  return text + "]";
}

Server alpha() {
  Server s;
  s.name = "Alpha";
  s.host = "1.2.3.4";
  s.game_port = 2302;
  s.query_port = 27016;
  s.country = "DE";
  s.region = "Europe";
  s.flags = 2;
  s.players = 10;
  s.slots = 60;
  s.queue = 3;
  s.map = "chernarusplus";
  s.time = "12:30";
  s.is_1pp = true;
  s.day_factor = 4.0f;
  s.day_length = 0.5f;
  s.night_factor = 8.5f;
  s.modded = true;
  s.is_passworded = false;
  s.mods = std::vector<std::uint32_t>{1559212036u, 4294967295u};
  return s;
}

std::string error_of(std::expected<Server, ReadError> r) {
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : r.error().message;
}

TEST(JsonReaderForms, ObjectAndArrayFormsGiveTheSameRecord) {
  const auto from_object = from_json<Server>(server_object());
  const auto from_array = from_json<Server>(server_array());
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, alpha());
  EXPECT_EQ(*from_array, alpha());
}

TEST(JsonReaderForms, WriterOutputReadsBack) {
  for (const FloatForm form : {FloatForm::Shortest32, FloatForm::Widened64}) {
    Server s = alpha();
    s.day_factor = 0.1f;
    s.ping = 65535;
    s.mods = std::vector<std::uint32_t>{};
    s.name = "quote \" slash \\ ctl \x01 Σ";
    const auto back = from_json<Server>(to_json(s, form));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s);
  }
}

TEST(JsonReaderForms, ArrayFormNeedsExactLength) {
  std::string short_form = server_array();
  short_form.erase(short_form.rfind(','));  // drop `offline`
  short_form += "]";
  EXPECT_THAT(
      error_of(from_json<Server>(short_form)),
      StartsWith("invalid length 22, expected struct Server with 23 elements at line 1 column"));
  std::string long_form = server_array();
  long_form.insert(long_form.size() - 1, ",null");
  EXPECT_THAT(error_of(from_json<Server>(long_form)),
              StartsWith("invalid length 24, expected struct Server with 23 elements"));

  EXPECT_THAT(from_json<ModInfo>(R"([1,"x",2,3])").error().message,
              StartsWith("invalid length 4, expected struct ModInfo with 3 elements"));
  EXPECT_THAT(from_json<MapInfo>(R"(["a","b",1,2,3,4])").error().message,
              StartsWith("invalid length 6, expected struct MapInfo with 7 elements"));
  const auto map = from_json<MapInfo>(R"(["a","b",6.1,null,5.5,20.25,7])");
  ASSERT_TRUE(map) << map.error().message;
  EXPECT_EQ(*map, (MapInfo{"a", "b", 6.1f, std::nullopt, 5.5f, 20.25f, 7u}));
}

TEST(JsonReaderForms, RecordMustBeObjectOrArray) {
  for (const char* text : {R"("Alpha")", "17", "true", "null"}) {
    EXPECT_THAT(from_json<Server>(text).error().message,
                HasSubstr("expected struct Server at line 1 column 1"))
        << text;
  }
  EXPECT_THAT(from_json<std::vector<ModInfo>>(R"([{"id":1,"name":"x","num_servers":0},"x"])")
                  .error()
                  .message,
              StartsWith("invalid type: string, expected struct ModInfo at line 1 column 38"));
  EXPECT_THAT(from_json<std::vector<ModInfo>>("{}").error().message,
              HasSubstr("expected an array"));
}

TEST(JsonReaderFields, MissingRepeatedAndUnknown) {
  // The first missing required field in declared order is named.
  EXPECT_THAT(error_of(from_json<Server>(server_without({"host"}))),
              StartsWith("missing field `host` at line 1 column"));
  EXPECT_THAT(error_of(from_json<Server>(server_without({"name", "host"}))),
              StartsWith("missing field `name`"));
  EXPECT_THAT(error_of(from_json<Server>("{}")),
              StartsWith("missing field `name` at line 1 column 2"));
  EXPECT_THAT(from_json<ModInfo>(R"({"id":1,"name":"x"})").error().message,
              StartsWith("missing field `num_servers`"));

  EXPECT_THAT(error_of(from_json<Server>(server_with("players", R"("players":1,"players":2)"))),
              StartsWith("duplicate field `players`"));
  // Repeated, even when both values are null.
  EXPECT_THAT(error_of(from_json<Server>(server_with("ping", R"("ping":null,"ping":null)"))),
              StartsWith("duplicate field `ping`"));
  // Names are exact.
  EXPECT_THAT(error_of(from_json<Server>(server_with("name", R"("Name":"Alpha")"))),
              StartsWith("missing field `name`"));

  const auto unknown = from_json<Server>(server_with(
      "ping",
      R"("id":7,"ping":null,"extra":{"a":[1,-2.5e+3,{"b":"\u00e9\n"}],"c":null,"d":true},"x":[])"));
  ASSERT_TRUE(unknown) << unknown.error().message;
  EXPECT_EQ(*unknown, alpha());
}

TEST(JsonReaderFields, AbsentAndNullOptionals) {
  const std::string text = server_without({"country", "region", "mods"});
  const auto r = from_json<Server>(text);
  ASSERT_TRUE(r) << r.error().message << "\n" << text;
  EXPECT_EQ(r->country, std::nullopt);
  EXPECT_EQ(r->region, std::nullopt);
  EXPECT_EQ(r->mods, std::nullopt);
  EXPECT_EQ(r->night_length, std::nullopt);

  const auto map = from_json<MapInfo>(R"({"name":"Chernarus","id":"chernarusplus"})");
  ASSERT_TRUE(map) << map.error().message;
  EXPECT_EQ(*map, (MapInfo{"chernarusplus", "Chernarus", {}, {}, {}, {}, {}}));
}

TEST(JsonReaderFields, MalformedUnknownValuesFail) {
  for (const char* bad :
       {R"("x":tru)", R"("x":[1,,2])", R"("x":{"a" 1})", R"("x":01)", R"("x":1.)", R"("x":"\q")",
        R"("x":{"\x":1})", R"("x":-)", R"("x":nul)", R"("x":1e)"}) {
    EXPECT_FALSE(from_json<Server>(server_with("ping", std::string(bad) + R"(,"ping":null)")))
        << bad;
  }
}

TEST(JsonReaderFields, DeepNestingIsRefusedNotRecursed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const auto r = from_json<Server>(server_with("ping", R"("x":)" + deep + R"(,"ping":null)"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, StartsWith("nesting too deep"));
}

struct ValueCase {
  const char* member;  // a whole "key":value text replacing that field
  const char* error;   // expected start of the error, or nullptr when it reads
};

TEST(JsonReaderValues, IntegersBoolsStringsByType) {
  const ValueCase cases[] = {
      {R"("players":255)", nullptr},
      {R"("players":0)", nullptr},
      {R"("players":-0)", "invalid value: integer `-0`, expected an integer from 0 to 255"},
      {R"("players":256)", "invalid value: integer `256`, expected an integer from 0 to 255"},
      {R"("query_port":-1)", "invalid value: integer `-1`, expected an integer from 0 to 65535"},
      {R"("game_port":2302.0)",
       "invalid type: floating point `2302.0`, expected an integer from 0 to 65535"},
      {R"("game_port":23e2)", "invalid type: floating point `23e2`"},
      {R"("game_port":65536)", "invalid value: integer `65536`"},
      {R"("game_port":99999999999999999999999)",
       "invalid value: integer `99999999999999999999999`"},
      {R"("flags":"2")", "invalid type: string, expected an integer from 0 to 255"},
      {R"("flags":true)", "invalid type: boolean, expected an integer"},
      {R"("flags":null)", "invalid type: null, expected an integer"},
      {R"("ping":65535)", nullptr},
      {R"("ping":65536)", "invalid value: integer `65536`"},
      {R"("mods":[0,4294967296])",
       "invalid value: integer `4294967296`, expected an integer from 0 to 4294967295"},
      {R"("mods":[1.5])", "invalid type: floating point `1.5`"},
      {R"("mods":7)", "invalid type: number, expected an array"},
      {R"("mods":[])", nullptr},
      {R"("is_1pp":1)", "invalid type: number, expected a boolean"},
      {R"("is_1pp":"true")", "invalid type: string, expected a boolean"},
      {R"("is_passworded":null)", nullptr},
      {R"("name":null)", "invalid type: null, expected a string"},
      {R"("name":5)", "invalid type: number, expected a string"},
      {R"("country":null)", nullptr},
      {R"("day_factor":"4")", "invalid type: string, expected a number"},
      {R"("day_factor":null)", "invalid type: null, expected a number"},
      {R"("day_length":null)", nullptr},
  };
  for (const auto& c : cases) {
    std::string key(c.member + 1);
    key.erase(key.find('"'));
    const auto r = from_json<Server>(server_with(key, c.member));
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.member << ": " << r.error().message;
    } else {
      EXPECT_THAT(error_of(r), StartsWith(c.error)) << c.member;
    }
  }
  const auto mod = from_json<ModInfo>(R"({"id":4294967295,"name":"x","num_servers":0})");
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->id, 4294967295u);
  for (const char* id : {"4294967296", "-1", "1.5"}) {
    EXPECT_FALSE(
        from_json<ModInfo>(std::string(R"({"id":)") + id + R"(,"name":"x","num_servers":0})"))
        << id;
  }
}

// A token from outside reaches the log: it is quoted with its control
// characters escaped and cut after 64 bytes.
TEST(JsonReaderValues, OffendingTokensAreQuotedSafely) {
  const std::string digits(1'000'000, '1');
  const std::pair<std::string, std::string> cases[] = {
      {"\"players\":1\x1b"
       "c\x07",
       "invalid number `1\\u{1b}c\\u{7}` at line 1 column"},
      {"\"players\":" + digits, "invalid value: integer `" + digits.substr(0, 64) +
                                    "…`, expected an integer from 0 to 255 at"},
      {"\"day_factor\":-\x7f", "invalid number `-\\u{7f}` at"},
      {"\"is_1pp\":tru\x1b", "invalid literal `tru\\u{1b}` at"},
  };
  for (const auto& [member, error] : cases) {
    std::string key = member.substr(1);
    key.erase(key.find('"'));
    EXPECT_THAT(error_of(from_json<Server>(server_with(key, member))), StartsWith(error)) << key;
  }
}

TEST(JsonReaderValues, FloatsRoundOnceFromTheDecimalText) {
  // Just above the midpoint between 1 and the next float: the nearest float
  // is the upper one, but the nearest double is the midpoint itself, which
  // then rounds to even (1.0). Rounding through a double gets it wrong.
  const char* above_midpoint = "1.00000005960464477539062501";
  ASSERT_EQ(static_cast<float>(std::strtod(above_midpoint, nullptr)), 1.0f);

  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::pair<const char*, float> cases[] = {
      {above_midpoint, std::nextafter(1.0f, 2.0f)},
      {"4", 4.0f},
      {"0.1", 0.1f},
      {"-2.5e-1", -0.25f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.4028236e38", inf},
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e400", inf},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"0.0000000000000000000000000000000000000000000000000000000000001e99999999999", inf},
  };
  for (const auto& [text, expected] : cases) {
    const auto r =
        from_json<MapInfo>(std::string(R"({"id":"a","name":"b","sunrise_jan":)") + text + "}");
    ASSERT_TRUE(r) << text << ": " << r.error().message;
    ASSERT_TRUE(r->sunrise_jan);
    EXPECT_EQ(*r->sunrise_jan, expected) << text;
    EXPECT_EQ(std::signbit(*r->sunrise_jan), std::signbit(expected)) << text;
  }
}

TEST(JsonReaderPlaces, ErrorsNameLineAndColumn) {
  // Line 3; the column counts characters, so "Σ" is one column.
  const std::string text = "{\"id\": 1,\n \"name\": \"Σx\",\n  \"num_servers\": true}";
  EXPECT_EQ(from_json<ModInfo>(text).error().message,
            "invalid type: boolean, expected an integer from 0 to 4294967295 at line 3 column 18");
  EXPECT_EQ(from_json<ModInfo>("{\"id\": 1, \"Σ\": 0, \"id\": 2}").error().message,
            "duplicate field `id` at line 1 column 19");
  EXPECT_EQ(from_json<ModInfo>("[1,\n\"x\"\n]").error().message,
            "invalid length 2, expected struct ModInfo with 3 elements at line 3 column 1");
}

TEST(JsonReaderPlaces, WholeTextIsOneValue) {
  const std::string mod = R"({"id":1,"name":"x","num_servers":0})";
  EXPECT_TRUE(from_json<ModInfo>(" \t\r\n" + mod + " \n\t\r "));
  EXPECT_EQ(from_json<ModInfo>(mod + " {}").error().message,
            "trailing characters at line 1 column 37");
  EXPECT_FALSE(from_json<ModInfo>(mod + "x"));
  EXPECT_FALSE(from_json<ModInfo>(mod + "]"));
  EXPECT_FALSE(from_json<ModInfo>("\xEF\xBB\xBF" + mod));  // a byte-order mark is not white space
  EXPECT_FALSE(from_json<ModInfo>(mod.substr(0, mod.size() - 1)));
  EXPECT_THAT(from_json<ModInfo>("").error().message, StartsWith("EOF while parsing a value"));
  EXPECT_FALSE(from_json<ModInfo>("   "));
  EXPECT_EQ(from_json<ModInfo>("{\"id\":1,\n\"name\":\"a\xFF\"}").error().message,
            "invalid UTF-8 at line 2 column 10");

  const auto empty = from_json<std::vector<ModInfo>>(" [ ] ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// A value whose first byte announces a kind it then is not is named as the
// malformed token it is, never by the kind of its first byte, wherever it
// stands (the whole text included).
TEST(JsonReaderPlaces, AMalformedTokenIsNamedNotTypedByItsFirstByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"no such case", "invalid literal `no` at line 1 column 1"},
      {"trux", "invalid literal `trux` at line 1 column 1"},
      {"-x", "invalid number `-x` at line 1 column 1"},
      {R"("\q")", "invalid string escape at line 1 column 1"},
      {"[nul]", "invalid literal `nul` at line 1 column 2"},
      {R"([{"id":tru}])", "invalid literal `tru` at line 1 column 8"},
      {R"([{"id":"\q"}])", "invalid string escape at line 1 column 8"},
      {R"([{"name":1x}])", "invalid number `1x` at line 1 column 10"},
      // A key with a bad escape among good ones comes before the colon it lacks.
      {R"([{"\"a\" \u2ue0\ude00","id":1}])", "invalid string escape at line 1 column 3"},
      {R"([{"id":1"x","name":"a","num_servers":0}])",
       R"(invalid number `1\"x\"` at line 1 column 8)"},
      // A control character stuck to a number is part of it, though the
      // parser splits it off: the range of `-0` is not the fault.
      {"[{\"id\":-0\x0c}]", "invalid number `-0\\u{c}` at line 1 column 8"},
      {"[{\"id\":1,\"name\":\"a\",\"num_servers\":1e999\x0c}]",
       "invalid number `1e999\\u{c}` at line 1 column 35"},
      // A well-formed literal that the text ends right after is not the
      // fault: the end is, where a comma or a closing brace is missing.
      {R"([{"x":null)",
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at line "
       "1 column 11"},
      {R"([{"x":[false)",
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at line "
       "1 column 13"},
      {R"([{"x":nul)", "invalid literal `nul` at line 1 column 7"},
      // Well-formed values of the wrong kind keep their type error.
      {"true", "invalid type: boolean, expected an array at line 1 column 1"},
      {R"([{"id":"7"}])",
       "invalid type: string, expected an integer from 0 to 4294967295 at line 1 column 8"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(from_json<std::vector<ModInfo>>(text).error().message, error) << text;
  }
}

// The parser's first pass refuses a text for a control character or an
// open string at once, and takes a backslash for an escape even outside a
// string; the failure named is still the first one in the text.
TEST(JsonReaderPlaces, TheFirstFaultIsNamedWhenTheFirstPassRefusesTheText) {
  const std::string mod = R"({"id":1,"name":"x","num_servers":0})";  // 35 columns
  const std::pair<std::string, std::string> cases[] = {
      // The control character is the first fault.
      {"[" + mod + ",\n{\"name\":\"a\x01\"}]",
       "control character `\\u{1}` inside a string at line 2 column 11"},
      // A backslash outside a string, before the control character.
      {"[" + mod + " \\\" , \"x\x01\"]",
       "malformed JSON: a backslash outside a string at line 1 column 38"},
      {"[" + mod + " \\\", \"]",
       "malformed JSON: a backslash outside a string at line 1 column 38"},
      {"[" + mod + " \\]", "malformed JSON: a backslash outside a string at line 1 column 38"},
      // A missing comma, a bad escape or a value of the wrong kind before it.
      {"[{\"id\":1 \"name\":\"x\x01\"}]",
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at line "
       "1 column 10"},
      {"[{\"id\":1,\"name\":\"\\q\x01\"}]", "invalid string escape at line 1 column 17"},
      {"[{\"id\":\"1\",\"name\":\"\x01\"}]",
       "invalid type: string, expected an integer from 0 to 4294967295 at line 1 column 8"},
      {"[1 \\\" , \"x\x01\"]", "invalid type: number, expected struct ModInfo at line 1 column 2"},
      // A string left open after the whole value, or after a fault.
      {"[" + mod + "] \"a\x01", "trailing characters at line 1 column 39"},
      {"[" + mod + "] \"a", "trailing characters at line 1 column 39"},
      {"[{\"id\" 1,\"name\":\"x",
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at line "
       "1 column 8"},
      {"[{\"id\":1,\"name\":\"x", "EOF while parsing a string at line 1 column 19"},
      // A string left open where a comma belongs: the missing comma comes first.
      {"[" + mod + "\n\"a\nb\"]",
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at line "
       "2 column 1"},
      // Invalid UTF-8 after a fault.
      {"[{\"id\":\"1\",\"name\":\"\xff\"}]",
       "invalid type: string, expected an integer from 0 to 4294967295 at line 1 column 8"},
      // Invalid UTF-8 in a string that the text ends inside: the byte comes
      // first, a sequence cut short included.
      {"[{\"id\":1,\"name\":\"a\xff" + std::string(16, 'b'), "invalid UTF-8 at line 1 column 19"},
      {"[\"\xe2\x82", "invalid UTF-8 at line 1 column 3"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(from_json<std::vector<ModInfo>>(text).error().message, error) << text;
  }
}

}  // namespace
}  // namespace morvane::json
