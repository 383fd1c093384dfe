// The run-time binding loaded against the stand-in library.
#include <gtest/gtest.h>

#include "platform/steam/steam_api.hpp"
#include "tests/support/fake_steam.hpp"

using morvane::fixtures::FakeSteam;
using morvane::steam::SteamApi;

TEST(SteamApiLoad, MissingLibraryOrSymbolIsAnError) {
  auto missing = SteamApi::load("/nonexistent/libsteam_api.so");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("/nonexistent/libsteam_api.so"), std::string::npos);

  // A real shared library without the Steam functions.
  auto wrong = SteamApi::load("libz.so.1");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_NE(wrong.error().find("SteamAPI_Init"), std::string::npos) << wrong.error();
}

TEST(SteamApiLoad, DefaultLibraryIsBesideTheExecutable) {
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(SteamApi::default_library_path(), exe.parent_path() / "libsteam_api.so");
}

TEST(SteamApiInit, AnswersWhetherSteamRuns) {
  FakeSteam steam;
  steam.write_state(steam.base_members() + R"(,"running":false)");
  auto client = steam.start(/*init=*/false);
  EXPECT_FALSE(client->api.init());
  // Without Steam there are no interfaces, and the binding passes no null
  // interface on to the library.
  EXPECT_EQ(client->api.steam_ugc(), nullptr);
  EXPECT_EQ(client->api.get_num_subscribed_items(nullptr), 0u);
  EXPECT_EQ(client->api.get_persona_name(nullptr), nullptr);

  steam.write_state(steam.base_members());
  EXPECT_TRUE(client->api.init());
  client->api.manual_dispatch_init();
  EXPECT_EQ(steam.journal(),
            (std::vector<std::string>{"SteamAPI_Init", "SteamAPI_SteamUGC_v016", "SteamAPI_Init",
                                      "SteamAPI_ManualDispatch_Init"}));
}

TEST(SteamApiCalls, ReachTheLibraryWithTheirArguments) {
  FakeSteam steam;
  steam.write_state(steam.base_members() +
                    R"(,"persona":"Ünïcode","items":[{"id":18446744073709551615,)"
                    R"("steps":[{"state":48,"downloaded":7,"total":9}]}])");
  auto client = steam.start();
  auto& api = client->api;

  char folder[2048] = {};
  api.get_app_install_dir(api.steam_apps(), 221100, folder, sizeof folder);
  EXPECT_EQ(std::string(folder), steam.install_dir().string());

  const std::uint64_t id = 18446744073709551615ull;
  auto* ugc = api.steam_ugc();
  api.subscribe_item(ugc, id);
  EXPECT_TRUE(api.download_item(ugc, id, true));
  EXPECT_EQ(api.get_item_state(ugc, id), 48u);
  std::uint64_t downloaded = 0, total = 0;
  EXPECT_TRUE(api.get_item_download_info(ugc, id, &downloaded, &total));
  EXPECT_EQ(downloaded, 7u);
  EXPECT_EQ(total, 9u);
  EXPECT_STREQ(api.get_persona_name(api.steam_friends()), "Ünïcode");

  EXPECT_EQ(steam.journal(), (std::vector<std::string>{
                                 "SteamAPI_SteamApps_v008",
                                 "SteamAPI_ISteamApps_GetAppInstallDir 221100 2048",
                                 "SteamAPI_SteamUGC_v016",
                                 "SteamAPI_ISteamUGC_SubscribeItem 18446744073709551615",
                                 "SteamAPI_ISteamUGC_DownloadItem 18446744073709551615 1",
                                 "SteamAPI_ISteamUGC_GetItemState 18446744073709551615",
                                 "SteamAPI_ISteamUGC_GetItemDownloadInfo 18446744073709551615",
                                 "SteamAPI_SteamFriends_v017",
                                 "SteamAPI_ISteamFriends_GetPersonaName",
                             }));
}
