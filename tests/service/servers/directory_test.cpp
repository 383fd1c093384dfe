/*
 * Tests load_servers and fetch_directory against a shared local HTTP fixture. Each body is
 * gunzipped and read as the directory text, and only when every record reads are all of them
 * stored in the shared server cache under their member names. Each case serves from its own path
 * prefix. A sentinel record, inserted once for the suite, shows that failing bodies leave the
 * cache as it was. Success answers with the received text in raw form and logs OK under
 * load_servers, while failure rejects with null and logs a WARN line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "service/servers/directory.hpp"
#include "service/servers/directory_url.hpp"
#include "service/servers/server_cache.hpp"
#include "tests/support/http_fixtures.hpp"

using namespace std::chrono_literals;
using namespace morvane;
using morvane::test::directory_of;
using morvane::test::http_service;
using morvane::test::RecordText;
using morvane::test::run_task;
using morvane::tools::gzip_encode;
using morvane::tools::Route;

namespace {

// Looks the key up in the server cache, giving nullopt when nothing is stored under it.
std::optional<query::Server> cached(const std::string& key) {
  return run_task(service::get_server(key));
}

// The route /v2/servers of a service of its own: each case gets a fresh path
// prefix so that no two cases share a base address.
std::string serve(const std::string& name, Route route) {
  // Every case shares one service, so the distinct name prefix is what keeps the routes apart.
  http_service().set_route("/" + name + "/v2/servers", std::move(route));
  return http_service().base_url() + "/" + name;
}

// Returns the directory text or the error message; the timeout defaults to 30 s.
std::expected<std::string, std::string> fetch(const std::string& base,
                                              std::chrono::milliseconds timeout = 30s) {
  return run_task(service::fetch_directory(base, timeout));
}

// A record already in the cache that every failing body tries to overwrite.
const std::string kSentinelKey = "10.99.99.99:27016";
// Only name, host and query_port are set, and the rest keep their defaults, so equality catches
// any overwrite.
query::Server sentinel_record() {
  query::Server s;
  s.name = "sentinel";
  s.host = "10.99.99.99";
  s.query_port = 27016;
  return s;
}

}  // namespace

class DirectoryLoad : public ::testing::Test {
 protected:
  // Runs once before any DirectoryLoad test, so every test, including the failure cases, can
  // expect the sentinel unchanged.
  static void SetUpTestSuite() {
    run_task(service::server_cache().insert(kSentinelKey, sentinel_record()));
  }
};

TEST_F(DirectoryLoad, StoresEveryRecordAndAnswersWithTheTextAsReceived) {
  // The odd forms at once: array form, a repeated member name (the later one
  // wins), a key that names no field, a member name that is not host:port,
  // null and absent optionals, and white space around the object.
  const RecordText a("10.1.0.1", 27016);
  const RecordText b("10.1.0.2", 27016);
  const std::string text =
      " \n{\"10.1.0.1:27016\":" + RecordText(a).set("name", "\"first\"").object() +
      ",\"10.1.0.2:27016\":" + b.array() + ",\"10.1.0.1:27016\":" +
      RecordText(a).set("name", "\"second\"").set("id", "{\"x\":[1,{}]}").object() +
      ",\"alias-of-10.1.0.3\":" +
      RecordText("10.1.0.3", 27017)
          .set("ping", "null")
          .set("mods", "null")
          .drop("country")
          .object() +
      "}\r\n\t ";
  const std::string base =
      serve("ok", Route{.body = gzip_encode(text), .content_type = "text/html"});

  auto answer = run_task(service::load_servers(base, 30s));
  ASSERT_TRUE(answer);
  // The answer is the whole received text, including the white space before and after the object.
  EXPECT_EQ(*answer,
            (service::JsonText{text, service::TextForm::Raw}));  // the text, handed over raw

  auto first = cached("10.1.0.1:27016");
  ASSERT_TRUE(first);
  // The repeated member name was stored twice, and the later record is the one left.
  EXPECT_EQ(first->name, "second");
  EXPECT_EQ(first->mods, (std::vector<std::uint32_t>{1559212036, 1564026768}));
  EXPECT_FLOAT_EQ(first->night_factor, 0.1f);
  EXPECT_EQ(first->day_length, 6.5f);
  EXPECT_FALSE(first->night_length);
  EXPECT_EQ(first->ping, 42);

  auto from_array = cached("10.1.0.2:27016");
  ASSERT_TRUE(from_array);
  auto from_object = json::from_json<query::Server>(b.object());
  ASSERT_TRUE(from_object);
  // The positional form reads to the same Server as the object form of the same record.
  EXPECT_EQ(*from_array, *from_object);

  auto aliased = cached("alias-of-10.1.0.3");
  ASSERT_TRUE(aliased);
  EXPECT_EQ(aliased->host, "10.1.0.3");
  EXPECT_FALSE(aliased->ping);
  EXPECT_FALSE(aliased->mods);
  EXPECT_FALSE(aliased->country);
  EXPECT_EQ(aliased->region, "EU");
  // The record is stored under its member name only, not under the host and port inside it.
  EXPECT_FALSE(cached("10.1.0.3:27017"));
}

TEST_F(DirectoryLoad, AnEmptyDirectorySucceedsAndStoresNothing) {
  const std::string base = serve("empty", Route{.body = gzip_encode("{}")});
  auto answer = run_task(service::load_servers(base, 30s));
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (service::JsonText{"{}", service::TextForm::Raw}));
  // Storing nothing does not clear the cache, so the sentinel is still there.
  EXPECT_EQ(cached(kSentinelKey), sentinel_record());
}

TEST_F(DirectoryLoad, TheStatusCodeIsNotExamined) {
  const RecordText r("10.2.0.1", 27016);
  const std::string base =
      serve("status500",
            Route{.body = gzip_encode(directory_of({{r.key(), r.object()}})), .status = 500});
  // The body behind a 500 status is read and stored like any other.
  ASSERT_TRUE(fetch(base)) << "a valid directory behind a 500";
  EXPECT_TRUE(cached(r.key()));
}

TEST_F(DirectoryLoad, OnlyTheFirstGzipMemberCounts) {
  const RecordText one("10.3.0.1", 27016), two("10.3.0.2", 27016);
  const std::string first = directory_of({{one.key(), one.object()}});
  const std::string body =
      gzip_encode(first) + gzip_encode(directory_of({{two.key(), two.object()}}));
  auto text = fetch(serve("members", Route{.body = body}));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, first);
  EXPECT_TRUE(cached(one.key()));
  EXPECT_FALSE(cached(two.key()));
}

TEST_F(DirectoryLoad, MalformedUtf8BecomesReplacementCharacters) {
  // The bytes \xFF and \xFE are not valid UTF-8, while the two-byte é is.
  const RecordText r = RecordText("10.4.0.1", 27016).set("name", "\"Caf\xC3\xA9 \xFF\xFE!\"");
  auto text =
      fetch(serve("utf8", Route{.body = gzip_encode(directory_of({{r.key(), r.object()}}))}));
  ASSERT_TRUE(text) << text.error();
  // Each invalid byte becomes its own U+FFFD, in both the answer and the stored name.
  EXPECT_NE(text->find("Caf\u00e9 \uFFFD\uFFFD!"), std::string::npos);
  auto stored = cached(r.key());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Caf\u00e9 \uFFFD\uFFFD!");
}

TEST_F(DirectoryLoad, NumbersBeyondTheFloatRangeAreInfinite) {
  const RecordText r =
      RecordText("10.5.0.1", 27016).set("day_factor", "1e39").set("night_length", "-1e39");
  ASSERT_TRUE(
      fetch(serve("inf", Route{.body = gzip_encode(directory_of({{r.key(), r.object()}}))})));
  auto stored = cached(r.key());
  ASSERT_TRUE(stored);
  // 1e39 is above the largest float, so it is stored as positive infinity instead of failing, and
  // -1e39 becomes negative infinity.
  EXPECT_TRUE(std::isinf(stored->day_factor) && stored->day_factor > 0);
  EXPECT_TRUE(stored->night_length && std::isinf(*stored->night_length) &&
              *stored->night_length < 0);
}

// Every failure: the error names the cause, and the cache is exactly as it
// was, valid records of the same body and the sentinel included.
TEST_F(DirectoryLoad, EveryFailureLeavesTheCacheUntouched) {
  const RecordText valid("10.6.0.1", 27016);
  const auto with = [&](const std::string& bad_value) {
    // A valid record, the sentinel's key with another record, then the bad one.
    return directory_of({{valid.key(), valid.object()},
                         {kSentinelKey, RecordText("10.99.99.99", 27016).object()},
                         {"10.6.0.9:27016", bad_value}});
  };
  // The fully valid body from which the corrupted variants are made.
  const std::string good = gzip_encode(with(RecordText("10.6.0.9", 27016).object()));
  std::string bad_crc = good;
  // A gzip trailer is a 4-byte CRC-32 followed by a 4-byte length, so size-8 is the first CRC
  // byte, and flipping one of its bits makes the check fail.
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  const RecordText base("10.6.0.9", 27016);
  std::string array24 = base.array();
  // Inserting before the closing bracket makes 24 values, one more than the positional form holds.
  array24.insert(array24.size() - 1, ",true");

  struct Case {
    const char* what;
    Route route;
    const char* error;  // a part of the error text
  };
  // Each body places a valid record before the bad one, so these cases also show that nothing is
  // stored partially.
  const Case cases[] = {
      {"plain JSON", {.body = with(base.object())}, "not gzip"},
      {"empty body", {.body = ""}, "not gzip"},
      {"a 404 HTML page",
       {.body = "<html><body>Not Found</body></html>", .content_type = "text/html", .status = 404},
       "not gzip"},
      {"cut short", {.body = good.substr(0, good.size() - 20)}, "truncated"},
      {"trailer CRC mismatch", {.body = bad_crc}, "corrupt"},
      {"a record without host",
       {.body = gzip_encode(with(RecordText(base).drop("host").object()))},
       "missing field `host`"},
      {"a repeated field",
       {.body = gzip_encode(with(RecordText(base).object().insert(1, "\"slots\":1,")))},
       "duplicate field `slots`"},
      {"players 256",
       {.body = gzip_encode(with(RecordText(base).set("players", "256").object()))},
       "integer `256`, expected an integer from 0 to 255"},
      {"query_port -1",
       {.body = gzip_encode(with(RecordText(base).set("query_port", "-1").object()))},
       "integer `-1`"},
      {"game_port 2302.0",
       {.body = gzip_encode(with(RecordText(base).set("game_port", "2302.0").object()))},
       "floating point `2302.0`"},
      {"a mod id above 32 bits",
       {.body = gzip_encode(with(RecordText(base).set("mods", "[4294967296]").object()))},
       "integer `4294967296`"},
      {"a bool as a number",
       {.body = gzip_encode(with(RecordText(base).set("offline", "0").object()))},
       "expected a boolean"},
      {"a required text null",
       {.body = gzip_encode(with(RecordText(base).set("map", "null").object()))},
       "null, expected a string"},
      {"an unknown key with a broken value",
       {.body = gzip_encode(with(RecordText(base).set("id", "[1,").object()))},
       "line"},
      {"array form with 22 values",
       {.body = gzip_encode(with(RecordText(base).drop("offline").array()))},
       "struct Server with 23 elements"},
      {"array form with 24 values", {.body = gzip_encode(with(array24))}, "line"},
      {"a record that is a string", {.body = gzip_encode(with("\"x\""))}, "struct Server"},
      {"a byte-order mark before the object",
       {.body = gzip_encode("\xEF\xBB\xBF" + with(base.object()))},
       "line 1"},
      {"a second value after the object",
       {.body = gzip_encode(with(base.object()) + " {}")},
       "line"},
      {"an array at the top", {.body = gzip_encode("[" + base.object() + "]")}, "line"},
      {"a text past the bound",
       {.body = gzip_encode(with(base.object()) + std::string(service::DIRECTORY_MAX_TEXT, ' '))},
       "exceeds the limit of 104857600 bytes"},
      {"a text past the bound once malformed UTF-8 is replaced",
       {.body = gzip_encode(with(
            RecordText(base)
                .set("name", "\"" + std::string(service::DIRECTORY_MAX_TEXT / 3, '\xFF') + "\"")
                .object()))},
       "directory text exceeds the limit of 104857600 bytes once its malformed UTF-8 is replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = fetch(serve("fail", c.route));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    // Neither the valid record nor the bad one may be stored, and the sentinel must keep its own
    // record, not the one the body gives its key.
    EXPECT_FALSE(cached(valid.key()));
    EXPECT_FALSE(cached("10.6.0.9:27016"));
    EXPECT_EQ(cached(kSentinelKey), sentinel_record());
  }
}

TEST_F(DirectoryLoad, ABodyThatStallsPastTheTimeOutFails) {
  const RecordText r("10.7.0.1", 27016);
  const std::string body = gzip_encode(directory_of({{r.key(), r.object()}}));
  // The route stops sending halfway through the body, so the 250 ms timeout is what ends the load.
  const std::string base = serve("stall", Route{.body = body, .stall_after = body.size() / 2});
  // The capture is shared, so marking first limits the check to lines logged from here on.
  const auto mark = test::LogCapture::instance().mark();
  auto answer = run_task(service::load_servers(base, 250ms));
  EXPECT_EQ(answer, service::reject_null());
  const std::string log = test::LogCapture::instance().since(mark);
  EXPECT_NE(log.find("WARN] load_servers: Timeout was reached"), std::string::npos) << log;
  EXPECT_FALSE(cached(r.key()));
}

TEST_F(DirectoryLoad, SuccessAndFailureAreLoggedUnderTheCommandName) {
  const std::string ok = serve("logged", Route{.body = gzip_encode("{}")});
  // A bare "{}" is not gzip data, so this route fails.
  const std::string bad = serve("logged-bad", Route{.body = "{}"});
  const auto mark = test::LogCapture::instance().mark();
  EXPECT_TRUE(run_task(service::load_servers(ok, 30s)));
  EXPECT_EQ(run_task(service::load_servers(bad, 30s)), service::reject_null());
  const std::string log = test::LogCapture::instance().since(mark);
  EXPECT_NE(log.find("DEBUG] load_servers: OK\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" WARN] load_servers: gzip: not gzip data"), std::string::npos) << log;
}

TEST(DirectoryUrl, IsTheBuiltInLoopbackAddress) {
  EXPECT_TRUE(service::DIRECTORY_URL.starts_with("http://")) << service::DIRECTORY_URL;
  // serve likewise gives base addresses with no trailing slash, which then have /v2/servers
  // appended.
  EXPECT_FALSE(service::DIRECTORY_URL.ends_with("/"));
  // This is the record name that appears in the error texts, such as "struct Server with 23
  // elements".
  EXPECT_EQ(service::server_record_name(), "struct Server");
}
