/*
 * Drives load_mods and load_maps against the shared test HTTP service. load registers a route
 * under a per-case prefix and runs the loader to completion. The first test checks that accepted
 * bodies, in object or array form, come back re-encoded as objects with a fixed key order, with
 * charsets honoured and malformed bytes replaced. The second checks that each failing body yields
 * reject_null and a WARN line naming the loader and the cause. The third checks that a body that
 * stops partway fails at the time-out.
 */
#include <gtest/gtest.h>

#include "service/maps/catalogue.hpp"
#include "service/mods/catalogue.hpp"
#include "tests/support/http_fixtures.hpp"

using namespace std::chrono_literals;
using namespace morvane;
using morvane::test::http_service;
using morvane::test::LogCapture;
using morvane::test::run_task;
using morvane::tools::Route;

namespace {

enum class Catalogue { Mods, Maps };

service::CommandOutcome load(Catalogue which, const std::string& name, Route route,
                             std::chrono::milliseconds timeout = 30s) {
  const std::string path = which == Catalogue::Mods ? "/v1/mods" : "/v1/maps";
  // The route lives under "/" + name, so the ok, bad and stall cases use separate paths on the one
  // service. The loader gets only the prefix and must append its own /v1/... path.
  http_service().set_route("/" + name + path, std::move(route));
  const std::string base = http_service().base_url() + "/" + name;
  return which == Catalogue::Mods ? run_task(service::load_mods(base, timeout))
                                  : run_task(service::load_maps(base, timeout));
}

}  // namespace

TEST(Catalogues, DecodeEveryEntryAndWriteThemAsObjects) {
  struct Case {
    const char* what;
    Catalogue which;
    Route route;
    std::string answer;
  };
  // Map fields missing from an object come out as null. In the array form the seven values are id,
  // name, four sun times and num_servers. A sun time is read as a 32-bit float and widened, so 6.1
  // prints as 6.099999904632568, and 1e39, beyond 32-bit range, becomes null. Mod ids reach
  // 4294967295, and a 500 status alone does not fail the load.
  const Case cases[] = {
      {"an empty catalogue", Catalogue::Mods, {.body = "[]"}, "[]"},
      {"white space around the array", Catalogue::Maps, {.body = " \r\n[]\t\n "}, "[]"},
      {"mods in both forms, extra keys dropped",
       Catalogue::Mods,
       {.body = "[{\"name\":\"CF\",\"id\":1559212036,\"num_servers\":3,\"url\":{\"a\":[null]}},"
                "[4294967295,\"Max \\\"id\\\"\",0]]"},
       "[{\"id\":1559212036,\"name\":\"CF\",\"num_servers\":3},"
       "{\"id\":4294967295,\"name\":\"Max \\\"id\\\"\",\"num_servers\":0}]"},
      {"a map with only id and name",
       Catalogue::Maps,
       {.body = "[{\"id\":\"iztek\",\"name\":\"Iztek\"}]"},
       "[{\"id\":\"iztek\",\"name\":\"Iztek\",\"sunrise_jan\":null,\"sunset_jan\":null,"
       "\"sunrise_jul\":null,\"sunset_jul\":null,\"num_servers\":null}]"},
      {"sun times widened from 32 bits; overflow and null as null",
       Catalogue::Maps,
       {.body = "[[\"banov\",\"Banov\",6.1,20.25,5.5,1e39,7]]"},
       "[{\"id\":\"banov\",\"name\":\"Banov\",\"sunrise_jan\":6.099999904632568,\"sunset_jan\":20."
       "25,"
       "\"sunrise_jul\":5.5,\"sunset_jul\":null,\"num_servers\":7}]"},
      {"a 500 with a valid catalogue",
       Catalogue::Mods,
       {.body = "[[1,\"a\",2]]", .status = 500},
       "[{\"id\":1,\"name\":\"a\",\"num_servers\":2}]"},
      {"the Content-Type's charset",
       Catalogue::Mods,
       {.body = "[[1,\"caf\xE9 \x80\",2]]", .content_type = "application/json; charset=ISO-8859-1"},
       "[{\"id\":1,\"name\":\"caf\u00e9 \u20ac\",\"num_servers\":2}]"},
      {"UTF-16 named by the charset",
       Catalogue::Mods,
       {.body = std::string("[\0[\0"
                            "1\0,\0\"\0\x1F\x04\"\0,\0"
                            "2\0]\0]\0",
                            22),
        .content_type = "application/json; charset=utf-16le"},
       "[{\"id\":1,\"name\":\"\u041f\",\"num_servers\":2}]"},
      {"a byte-order mark overrides the charset and is removed",
       Catalogue::Mods,
       {.body = "\xEF\xBB\xBF[[1,\"caf\xC3\xA9\",2]]",
        .content_type = "application/json; charset=latin1"},
       "[{\"id\":1,\"name\":\"caf\u00e9\",\"num_servers\":2}]"},
      {"an unknown charset label means UTF-8",
       Catalogue::Mods,
       {.body = "[[1,\"caf\xC3\xA9\",2]]", .content_type = "application/json; charset=utf-7"},
       "[{\"id\":1,\"name\":\"caf\u00e9\",\"num_servers\":2}]"},
      {"malformed UTF-8 in a name",
       Catalogue::Mods,
       {.body = "[[1,\"a\xFF"
                "b\",2]]"},
       "[{\"id\":1,\"name\":\"a\uFFFDb\",\"num_servers\":2}]"},
  };
  // The ok route is replaced on each pass, so only the current body is served.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = load(c.which, "ok", c.route);
    ASSERT_TRUE(answer) << "rejected";
    EXPECT_EQ(answer->text, c.answer);
  }
}

TEST(Catalogues, EveryDecodingFailureRejectsWithNullAndLogsTheCause) {
  struct Case {
    const char* what;
    Catalogue which;
    std::string body;
    const char* cause;  // a part of the logged error
  };
  // Causes are substrings of the logged error. The 16 MiB bound applies to the raw body and again
  // to the decoded text. In the last case each 0xFF becomes a three-byte replacement character, so
  // 6 MiB of them grows to 18 MiB and passes the bound.
  const Case cases[] = {
      {"an empty body", Catalogue::Mods, "", "line"},
      {"white space only", Catalogue::Maps, " \n ", "line"},
      {"an object where the array should be", Catalogue::Mods, "{}", "line 1"},
      {"a character after the array", Catalogue::Mods, "[] x", "line 1"},
      {"a mod without num_servers", Catalogue::Mods, "[{\"id\":1,\"name\":\"a\"}]",
       "missing field `num_servers`"},
      {"one bad element among good ones", Catalogue::Mods, "[[1,\"a\",2],[2,\"b\",3],[3,null,4]]",
       "expected a string at line 1 column 25"},
      {"a map array of 6 values", Catalogue::Maps, "[[\"a\",\"A\",1,2,3,4]]",
       "struct MapInfo with 7 elements"},
      {"a mod array of 4 values", Catalogue::Mods, "[[1,\"a\",2,3]]", "line 1"},
      {"an element that is a number", Catalogue::Mods, "[1]", "struct ModInfo"},
      {"id 4294967296", Catalogue::Mods, "[[4294967296,\"a\",2]]", "line 1"},
      {"id -1", Catalogue::Mods, "[[-1,\"a\",2]]", "line 1"},
      {"id 1.5", Catalogue::Mods, "[[1.5,\"a\",2]]", "line 1"},
      {"a repeated key", Catalogue::Maps, "[{\"id\":\"a\",\"name\":\"A\",\"id\":\"b\"}]",
       "duplicate field `id`"},
      {"a sun time as a string", Catalogue::Maps, "[[\"a\",\"A\",\"6\",null,null,null,null]]",
       "line 1"},
      {"a 404 HTML page", Catalogue::Maps, "<html><body>Not Found</body></html>", "line 1"},
      {"a body past the bound", Catalogue::Mods, std::string((16 << 20) + 1, ' '),
       "response body exceeds the limit of 16777216 bytes"},
      {"a text past the bound once malformed bytes are replaced", Catalogue::Maps,
       "[[\"" + std::string(6 << 20, '\xFF') + "\"]]",
       "load_maps: text exceeds the limit of 16777216 bytes once decoded ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mark = LogCapture::instance().mark();
    auto answer = load(c.which, "bad", Route{.body = c.body});
    // reject_null is the single outcome for every failure here; the cause appears only in the log.
    EXPECT_EQ(answer, service::reject_null());
    const std::string log = LogCapture::instance().since(mark);
    const std::string name = c.which == Catalogue::Mods ? "load_mods: " : "load_maps: ";
    // " WARN] " followed by the loader name checks both the level and which loader logged.
    EXPECT_NE(log.find(" WARN] " + name), std::string::npos) << log;
    EXPECT_NE(log.find(c.cause), std::string::npos) << log;
  }
}

TEST(Catalogues, AServiceThatNeverFinishesTheBodyFailsAtTheTimeOut) {
  const auto mark = LogCapture::instance().mark();
  // The route stops sending partway through the body, so the 250 ms time-out is what ends the
  // load.
  auto answer = load(Catalogue::Maps, "stall",
                     Route{.body = "[[\"a\",\"A\",1,2,3,4,5]]", .stall_after = 3}, 250ms);
  EXPECT_EQ(answer, service::reject_null());
  const std::string log = LogCapture::instance().since(mark);
  EXPECT_NE(log.find(" WARN] load_maps: Timeout was reached"), std::string::npos) << log;
}
