// The compact writer: float forms, string escaping, record layout.
#include "platform/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "platform/json/number_text.hpp"
#include "query/server.hpp"
#include "service/maps/map_info.hpp"

namespace morvane::json {
namespace {

// Each case gives a float and its two expected texts. shortest32 is the shortest decimal that
// reads back to that float. widened64 is the float's exact double value, written as the shortest
// decimal for that double.
struct FloatCase {
  float value;
  const char* shortest32;
  const char* widened64;
};

// Whole values keep a trailing ".0", as in 4.0 and 100.0, and -0.0 keeps its sign. Large
// magnitudes differ between the forms: 1e20f is "1e+20" when narrow, but its full digits plus ".0"
// when widened. Infinities and NaN become null in both forms.
TEST(JsonWriterFloat, BothFormsAndValidNumbers) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const FloatCase cases[] = {
      {0.1f, "0.1", "0.10000000149011612"},
      {4.0f, "4.0", "4.0"},
      {100.0f, "100.0", "100.0"},
      {-0.0f, "-0.0", "-0.0"},
      {6.1f, "6.1", "6.099999904632568"},
      {20.25f, "20.25", "20.25"},
      {std::numeric_limits<float>::denorm_min(), "1e-45", "1.401298464324817e-45"},
      {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028234663852886e+38"},
      {1e20f, "1e+20", "100000002004087734272.0"},
      {inf, "null", "null"},
      {-inf, "null", "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortest32);
    const std::string narrow = to_json(c.value, FloatForm::Shortest32);
    const std::string wide = to_json(c.value, FloatForm::Widened64);
    EXPECT_EQ(narrow, c.shortest32);
    EXPECT_EQ(wide, c.widened64);
    // Only finite values are read back, because null is not a number.
    if (std::isfinite(c.value)) {
      // Each text is a JSON number that reads back as exactly the value.
      ASSERT_TRUE(detail::is_json_number(narrow));
      ASSERT_TRUE(detail::is_json_number(wide));
      // The narrow text is read straight to the nearest float and the wide text to the nearest
      // double. Comparing the wide result with static_cast<double>(value) proves that widening
      // loses nothing: "6.099999904632568" is exactly 6.1f as a double.
      EXPECT_EQ(detail::nearest_float(narrow), c.value);
      EXPECT_EQ(detail::nearest_double(wide), static_cast<double>(c.value));
    }
  }
}

// The form only changes how floats are written. A double is always written in its own shortest
// form, so 0.1 stays "0.1" even under Shortest32. The default form still writes infinity as null.
TEST(JsonWriterFloat, DoublesAreAlwaysShortestDouble) {
  EXPECT_EQ(to_json(0.1, FloatForm::Shortest32), "0.1");
  EXPECT_EQ(to_json(5.0, FloatForm::Widened64), "5.0");
  EXPECT_EQ(to_json(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriterString, EscapesAndKeepsTextWellFormed) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain /text/", "\"plain /text/\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"Černarus 日本 \xF0\x9F\x98\x80", "\"Černarus 日本 \xF0\x9F\x98\x80\""},
      // Ill-formed UTF-8: one U+FFFD per maximal ill-formed subpart.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82"
       "x",
       "\"\xEF\xBF\xBD"
       "x\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(to_json(in), out) << "input: " << in;
  }
}

// An empty optional writes null, but an optional holding an empty vector writes "[]". A tuple
// becomes an array. A uint8_t must print as a number, not as a character.
TEST(JsonWriterValues, ContainersAndScalars) {
  EXPECT_EQ(to_json(std::vector<std::uint32_t>{}), "[]");
  EXPECT_EQ(to_json(std::vector<std::uint32_t>{1, 4294967295u}), "[1,4294967295]");
  EXPECT_EQ(to_json(std::optional<std::vector<std::uint32_t>>{}), "null");
  EXPECT_EQ(to_json(std::optional<std::vector<std::uint32_t>>{std::vector<std::uint32_t>{}}), "[]");
  EXPECT_EQ(to_json(std::tuple<std::uint64_t, float>{1559212036u, 42.5f}), "[1559212036,42.5]");
  EXPECT_EQ(to_json(std::uint8_t{255}), "255");  // a number, never a character
  EXPECT_EQ(to_json(std::int64_t{-7}), "-7");
  EXPECT_EQ(to_json(std::vector<bool>{}), "[]");
  EXPECT_EQ(to_json(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
}

// Only the fields without defaults are set, so the layout test below shows every default value.
query::Server bare_server() {
  query::Server s;
  s.name = "Bare";
  s.host = "10.0.0.1";
  s.game_port = 2302;
  s.query_port = 27016;
  s.map = "chernarusplus";
  s.time = "12:00";
  return s;
}

// Keys appear in declared order with no spaces. Unset numbers are written as 0, unset bools as
// false and unset floats as 0.0. Absent optionals, including is_passworded, are written as null
// rather than dropped.
TEST(JsonWriterServer, EveryKeyInOrderWithAbsentOptionalsAsNull) {
  EXPECT_EQ(to_json(bare_server()),
            R"({"name":"Bare","host":"10.0.0.1","game_port":2302,"query_port":27016,)"
            R"("country":null,"region":null,"flags":0,"players":0,"slots":0,"queue":0,)"
            R"("map":"chernarusplus","time":"12:00","is_1pp":false,"day_factor":0.0,)"
            R"("day_length":null,"night_factor":0.0,"night_length":null,"modded":false,)"
            R"("is_modded":false,"is_passworded":null,"mods":null,"ping":null,"offline":false})");
}

// Infinity and NaN become null even in present optionals. That leaves day_factor as the only text
// that differs between the two forms, which is why head and tail are shared.
TEST(JsonWriterServer, PresentOptionalsInBothFloatForms) {
  query::Server s = bare_server();
  s.country = "DE";
  s.region = "Europe";
  s.flags = 2;
  s.players = 60;
  s.slots = 60;
  s.queue = 12;
  s.is_1pp = true;
  s.day_factor = 0.1f;
  s.day_length = 4.0f;
  s.night_factor = std::numeric_limits<float>::infinity();
  s.night_length = std::numeric_limits<float>::quiet_NaN();
  s.modded = true;
  s.is_modded = true;
  s.is_passworded = false;
  s.mods = std::vector<std::uint32_t>{1559212036u, 1564026768u};
  s.ping = 35;
  s.offline = true;
  const std::string head =
      R"({"name":"Bare","host":"10.0.0.1","game_port":2302,"query_port":27016,)"
      R"("country":"DE","region":"Europe","flags":2,"players":60,"slots":60,"queue":12,)"
      R"("map":"chernarusplus","time":"12:00","is_1pp":true,)";
  const std::string tail =
      R"("day_length":4.0,"night_factor":null,"night_length":null,"modded":true,)"
      R"("is_modded":true,"is_passworded":false,"mods":[1559212036,1564026768],"ping":35,"offline":true})";
  EXPECT_EQ(to_json(s, FloatForm::Shortest32), head + R"("day_factor":0.1,)" + tail);
  EXPECT_EQ(to_json(s, FloatForm::Widened64), head + R"("day_factor":0.10000000149011612,)" + tail);
}

// append_json adds to the text already in the string. Joining two records with a comma gives
// exactly what the vector writer produces.
TEST(JsonWriterServer, AppendsToExistingText) {
  std::string out = "[";
  append_json(out, bare_server(), FloatForm::Shortest32);
  out += ",";
  append_json(out, bare_server(), FloatForm::Shortest32);
  out += "]";
  EXPECT_EQ(out, to_json(std::vector<query::Server>{bare_server(), bare_server()}));
}

// The fields still unset are written as null, just as the infinite sunrise_jul is.
TEST(JsonWriterCatalogue, MapInfoSunTimesWidened) {
  service::MapInfo m;
  m.id = "chernarusplus";
  m.name = "Chernarus";
  m.sunrise_jan = 6.1f;
  m.sunset_jan = 20.25f;
  m.sunrise_jul = std::numeric_limits<float>::infinity();
  EXPECT_EQ(to_json(m, FloatForm::Widened64),
            R"({"id":"chernarusplus","name":"Chernarus","sunrise_jan":6.099999904632568,)"
            R"("sunset_jan":20.25,"sunrise_jul":null,"sunset_jul":null,"num_servers":null})");
}

}  // namespace
}  // namespace morvane::json
