// load_subbed_mods through the real binding and the stand-in library.
#include <gtest/gtest.h>

#include "service/mods/subscriptions.hpp"
#include "tests/support/fake_steam.hpp"

using namespace morvane;
using morvane::fixtures::FakeSteam;
using morvane::fixtures::LogCapture;
using morvane::fixtures::run_task;

// Each case sets the fake's state, runs load_subbed_mods and compares both the JSON answer and the
// library calls it made, in order.
TEST(LoadSubbedMods, ListsLow32BitsOfExactlyTheCountedEntries) {
  struct Case {
    const char* name;
    const char* members;
    const char* json;
    const char* buffer_size;
  } cases[] = {
      {"none", R"("subscribed":[])", "[]", "0"},
      // Order kept, repeats kept, only the low 32 bits: 2^32+5 -> 5, 2^32 -> 0.
      {"wide ids", R"("subscribed":[4294967301,7,4294967296,7,4294967295])", "[5,7,0,7,4294967295]",
       "5"},
      {"fewer written than counted", R"("subscribed":[9,8],"subscribed_count":4)", "[9,8,0,0]",
       "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake for each case keeps state and journal from carrying over between cases.
    FakeSteam steam;
    steam.write_state(steam.base_members() + "," + c.members);
    auto client = steam.start();
    // In the "fewer written than counted" case, the count is 4 but only 9 and 8 are written, so
    // the two unwritten slots read as 0.
    EXPECT_EQ(run_task(service::load_subbed_mods(client)), service::resolve_json(c.json));
    // The buffer is handed over zero-filled, sized by the count.
    EXPECT_EQ(steam.journal(),
              (std::vector<std::string>{
                  "SteamAPI_SteamUGC_v016", "SteamAPI_ISteamUGC_GetNumSubscribedItems",
                  std::string("SteamAPI_ISteamUGC_GetSubscribedItems ") + c.buffer_size}));
  }
}

TEST(LoadSubbedMods, WritesItsSuccessLine) {
  // The capture collects the log so the DEBUG success line can be looked for.
  LogCapture log;
  FakeSteam steam;
  steam.write_state(steam.base_members() + R"(,"subscribed":[1])");
  auto client = steam.start();
  EXPECT_EQ(run_task(service::load_subbed_mods(client)), service::resolve_json("[1]"));
  EXPECT_NE(log.text().find("DEBUG] load_subbed_mods: OK\n"), std::string::npos) << log.text();
}

TEST(LoadSubbedMods, WithoutAWorkshopInterfaceListsNothing) {
  FakeSteam steam;
  // Steam gives no interfaces when it is not running.
  steam.write_state(steam.base_members() + R"(,"running":false,"subscribed":[1,2])");
  // The client is started without initialising, so the workshop interface lookup returns nothing.
  // The journal then shows that no count or item query follows.
  auto client = steam.start(/*init=*/false);
  EXPECT_EQ(run_task(service::load_subbed_mods(client)), service::resolve_json("[]"));
  EXPECT_EQ(steam.journal(), (std::vector<std::string>{"SteamAPI_SteamUGC_v016"}));
}
