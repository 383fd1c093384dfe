// The launch end to end: the real binding over the stand-in library, a
// temporary Steam folder, the fake game and the real logger.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "service/game/launch.hpp"
#include "service/mods/subscriptions.hpp"
#include "tests/support/fake_steam.hpp"

using namespace morvane;
using namespace std::chrono_literals;
using fixtures::FakeSteam;
using fixtures::LogCapture;
using fixtures::RecordingApp;
using fixtures::run_task;
namespace fs = std::filesystem;

namespace {

using Journal = std::vector<std::string>;

// Journal lines are the call name followed by its arguments, separated by spaces.
std::string ugc_call(const std::string& call, std::uint64_t id) {
  return "SteamAPI_ISteamUGC_" + call + " " + std::to_string(id);
}

// The Steam calls for one mod whose first `downloading` checks show it
// downloading (each followed by a download-info call) and the next one done.
void add_mod_calls(Journal& journal, std::uint64_t id, int downloading) {
  // Every UGC call in the journal is preceded by the interface accessor line, so accessor and call
  // alternate.
  const std::string ugc = "SteamAPI_SteamUGC_v016";
  journal.insert(journal.end(),
                 {ugc, ugc_call("SubscribeItem", id), ugc, ugc_call("DownloadItem", id) + " 1"});
  for (int i = 0; i < downloading; ++i) {
    journal.insert(journal.end(),
                   {ugc, ugc_call("GetItemState", id), ugc, ugc_call("GetItemDownloadInfo", id)});
  }
  journal.insert(journal.end(), {ugc, ugc_call("GetItemState", id)});
}

// Each launch records the install-folder lookup first and the persona name last, after all mods.
const Journal kInstallDirCalls{"SteamAPI_SteamApps_v008",
                               "SteamAPI_ISteamApps_GetAppInstallDir 221100 2048"};
const Journal kPersonaCalls{"SteamAPI_SteamFriends_v017", "SteamAPI_ISteamFriends_GetPersonaName"};

// Returns journal.size() when the line is absent, so a missing line compares as later than
// everything.
std::size_t position_of(const Journal& journal, const std::string& line) {
  return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), line) -
                                  journal.begin());
}

std::size_t last_position_of(const Journal& journal, const std::string& line) {
  auto it = std::find(journal.rbegin(), journal.rend(), line);
  // rend() - it - 1 turns the reverse iterator back into a front index. An absent line also gives
  // journal.size().
  return it == journal.rend() ? journal.size() : static_cast<std::size_t>(journal.rend() - it - 1);
}

// Owns the log capture, the FakeSteam folder and an app that records events. start must run before
// launch, because launch uses the client that start creates.
class Launch : public ::testing::Test {
 protected:
  service::CommandOutcome launch(std::vector<std::uint64_t> mods,
                                 std::optional<std::string> password,
                                 service::LaunchTimings timings = {}) {
    return run_task(service::launch(app, client, "127.0.0.1:2302", std::move(mods),
                                    std::move(password), timings));
  }
  // extra_members is appended to the base members of the fake state, so it has to begin with a
  // comma.
  void start(const std::string& extra_members = "") {
    steam.write_state(steam.base_members() + extra_members);
    client = steam.start();
  }
  // True when no journal line is a UGC call, meaning the launch stopped before handling any mod.
  bool no_workshop_calls() const {
    const auto journal = steam.journal();
    return std::none_of(journal.begin(), journal.end(), [](const std::string& line) {
      return line.starts_with("SteamAPI_ISteamUGC");
    });
  }

  LogCapture log;
  FakeSteam steam;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  steam::SteamClientHandle client;
};

}  // namespace

// The environment variable is set so the game's recorded environment can be checked below.
TEST_F(Launch, DownloadsEveryModThenStartsTheGame) {
  ::setenv("SteamAppId", "221100", 1);
  // Inheritable, so only the launch's own closing keeps it from the game.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // At least 3, so it is not one of the standard handles the game is expected to keep.
  ASSERT_GE(leaked, 3);
  steam.install_fake_game();
  // 111: 1 of 3, no count, info fails, 2 of 3, installed. 222: installed.
  start(
      R"(,"items":[{"id":111,"steps":[{"state":16,"downloaded":1,"total":3},)"
      R"({"state":16,"downloaded":0,"total":3},{"state":32,"info_ok":false,"downloaded":2,"total":3},)"
      R"({"state":48,"downloaded":2,"total":3},{"state":4}]}])");

  // The password must reach the game's arguments but never the log, where it appears as ********.
  const std::string password = "s3cr3t-pa55";
  // Duplicate ids are not merged: 111 is handled twice, before and after 222.
  EXPECT_EQ(launch({111, 222, 111}, password), service::resolve_json("null"));

  // Each mod starts at 0.0 and ends at 100.0. In between, 1 of 3 gives 33.333336 and 2 of 3 gives
  // 66.66667. The check reporting 0 of 3 and the one whose info call fails add no event, and 222,
  // already installed, has only the two ends.
  const std::vector<std::string> per_111{"[111,0.0]", "[111,33.333336]", "[111,66.66667]",
                                         "[111,100.0]"};
  std::vector<std::string> expected_events = per_111;
  expected_events.insert(expected_events.end(), {"[222,0.0]", "[222,100.0]"});
  expected_events.insert(expected_events.end(), per_111.begin(), per_111.end());
  EXPECT_EQ(app->mod_downloads(), expected_events);
  // The download events are all the events the app received.
  EXPECT_EQ(app->events().size(), expected_events.size());

  // The second pass over 111 records the same four downloading checks again, after 222's single
  // done check.
  Journal expected_journal = kInstallDirCalls;
  add_mod_calls(expected_journal, 111, 4);
  add_mod_calls(expected_journal, 222, 0);
  add_mod_calls(expected_journal, 111, 4);
  expected_journal.insert(expected_journal.end(), kPersonaCalls.begin(), kPersonaCalls.end());
  EXPECT_EQ(steam.journal(), expected_journal);

  EXPECT_EQ(fs::read_symlink(steam.install_dir() / "mods"), steam.workshop_dir());

  // Each id becomes mods\<id> followed by a semicolon, in request order with duplicates kept.
  const std::vector<std::string> mod_arg{"-mod=mods\\111;mods\\222;mods\\111;"};
  auto args = steam.wait_for_game_args();
  ASSERT_TRUE(args.has_value()) << "the game was not started";
  EXPECT_EQ(*args, (std::vector<std::string>{"-name", "Survivor", "-connect", "127.0.0.1:2302",
                                             "-password", password, mod_arg[0]}));
  // The game inherits the environment and the standard handles, nothing else:
  // not the daily log, not the descriptor above.
  EXPECT_EQ(fixtures::read_text(steam.install_dir() / "DayZ_BE.env"), "SteamAppId=221100\n");
  EXPECT_EQ(steam.game_fds(), (std::vector<int>{0, 1, 2}));
  ::close(leaked);

  const std::string text = log.text();
  EXPECT_EQ(text.find(password), std::string::npos) << text;
  const auto first = text.find(" INFO] Downloading 111\n");
  const auto second = text.find(" INFO] Downloading 222\n");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, second);
  const std::string program = (steam.install_dir() / "DayZ_BE.exe").string();
  // The log quotes every argument, doubles the backslashes and masks the password, while the game
  // itself received the plain values checked above.
  const std::string launching =
      " INFO] Launching DayZ with args: \"" + program +
      R"(" "-name" "Survivor" "-connect" "127.0.0.1:2302" "-password" "********" )"
      R"("-mod=mods\\111;mods\\222;mods\\111;")" +
      "\n";
  EXPECT_NE(text.find(launching), std::string::npos) << text;
  EXPECT_LT(text.find(launching), text.find("DEBUG] launch: OK\n"));
}

// Without a password, -password is still passed with an empty value, and an empty list still gives
// a bare -mod=. No UGC calls are made and no events are sent.
TEST_F(Launch, NoModsAndNoPassword) {
  steam.install_fake_game();
  start();
  EXPECT_EQ(launch({}, std::nullopt), service::resolve_json("null"));
  EXPECT_TRUE(app->events().empty());
  Journal expected = kInstallDirCalls;
  expected.insert(expected.end(), kPersonaCalls.begin(), kPersonaCalls.end());
  EXPECT_EQ(steam.journal(), expected);
  auto args = steam.wait_for_game_args();
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, (std::vector<std::string>{"-name", "Survivor", "-connect", "127.0.0.1:2302",
                                             "-password", "", "-mod="}));
}

TEST_F(Launch, AnExistingLinkIsLeftAsItIs) {
  steam.install_fake_game();
  start();
  const fs::path link = steam.install_dir() / "mods";
  // Each launch waits for the game to have recorded its start.
  auto launch_and_wait = [&] {
    // Removing the recorded arguments first makes wait_for_game_args see this launch's start, not
    // the previous one.
    fs::remove(steam.game_args_file());
    EXPECT_EQ(launch({}, std::nullopt), service::resolve_json("null"));
    EXPECT_TRUE(steam.wait_for_game_args().has_value());
  };
  // Made once, then kept on the next launch.
  launch_and_wait();
  EXPECT_EQ(fs::read_symlink(link), steam.workshop_dir());
  launch_and_wait();
  EXPECT_EQ(fs::read_symlink(link), steam.workshop_dir());

  // An existing link is left alone whether its target is missing or is some other folder.
  for (const fs::path& target : {fs::path("/nonexistent/target"), steam.root()}) {
    fs::remove(link);
    fs::create_symlink(target, link);
    launch_and_wait();
    EXPECT_EQ(fs::read_symlink(link), target);
  }
}

// An ordinary folder named mods cannot become the link. The launch fails with the OS File exists
// error before any UGC call, event or game start.
TEST_F(Launch, AnOrdinaryModsFolderFailsWithTheLinkError) {
  steam.install_fake_game();
  fs::create_directory(steam.install_dir() / "mods");
  start();
  EXPECT_EQ(launch({111}, "pw"), service::reject_null());
  EXPECT_NE(log.text().find(" WARN] launch: Failed to create `mods` junction: File exists\n"),
            std::string::npos)
      << log.text();
  EXPECT_TRUE(app->events().empty());
  EXPECT_TRUE(no_workshop_calls());
  EXPECT_FALSE(fs::exists(steam.game_args_file()));
}

TEST_F(Launch, AnInstallFolderWithoutGrandparentIsABadPath) {
  steam.install_fake_game();
  // Each install folder tried here, whether empty, the root, a folder directly under the root, or
  // null, has no grandparent. run_launch fails with the bad-path error right after the
  // install-folder lookup.
  for (const char* folder : {R"("")", R"("/")", R"("/DayZ")", "null"}) {
    SCOPED_TRACE(folder);
    start(std::string(R"(,"install_dir":)") + folder);
    // run_launch returns the error value itself, while launch, used below, logs it and turns it
    // into reject_null.
    auto failed = run_task(service::run_launch(app, client, "a:1", {111}, std::nullopt, {}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(service::display_text(failed.error()), "Bad DayZ path");
    EXPECT_EQ(steam.journal(), kInstallDirCalls);
  }
  EXPECT_EQ(launch({111}, std::nullopt), service::reject_null());
  EXPECT_NE(log.text().find(" WARN] launch: Bad DayZ path\n"), std::string::npos) << log.text();
  EXPECT_TRUE(app->events().empty());
}

TEST_F(Launch, AMissingGameFailsAfterTheDownloadsAndFreesTheLock) {
  // Without the game executable the download still completes and the link is made. Starting the
  // game then fails with OS error 2.
  start();  // no DayZ_BE.exe in the install folder
  EXPECT_EQ(launch({5}, std::nullopt), service::reject_null());
  EXPECT_NE(log.text().find(" WARN] launch: No such file or directory (os error 2)\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(app->mod_downloads(), (std::vector<std::string>{"[5,0.0]", "[5,100.0]"}));
  EXPECT_TRUE(fs::is_symlink(steam.install_dir() / "mods"));
  // load_subbed_mods waits for the same lock as a launch, so its finishing here shows the failed
  // launch released it.
  EXPECT_EQ(run_task(service::load_subbed_mods(client)), service::resolve_json("[]"));
}

TEST_F(Launch, AStalledDownloadFailsNamingTheModAndHoldsTheLockUntilThen) {
  steam.install_fake_game();
  // Item 7 reaches 2 of 4 bytes and stays there.
  start(R"(,"subscribed":[7],"items":[{"id":7,"steps":[{"state":16,"downloaded":1,"total":4},)"
        R"({"state":16,"downloaded":2,"total":4}]}])");
  // The launch runs as a future on the worker pool so the test can act while it polls. With 10 ms
  // polls and a 300 ms stall limit it gives up after 0.3 s without progress.
  auto launched = boost::asio::co_spawn(
      rt::workers(),
      service::launch(app, client, "a:1", {7}, std::nullopt, {.poll = 10ms, .stall_limit = 300ms}),
      boost::asio::use_future);
  ASSERT_TRUE(app->wait_for(2));  // the launch holds the lock and polls

  // Waits for the lock, so it ends only after the launch has given up.
  EXPECT_EQ(run_task(service::load_subbed_mods(client)), service::resolve_json("[7]"));
  ASSERT_EQ(launched.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(launched.get(), service::reject_null());

  const auto journal = steam.journal();
  // GetNumSubscribedItems, recorded by load_subbed_mods, comes after the last download-info call
  // for 7. This proves it waited until the launch had given up.
  EXPECT_GT(position_of(journal, "SteamAPI_ISteamUGC_GetNumSubscribedItems"),
            last_position_of(journal, ugc_call("GetItemDownloadInfo", 7)));
  EXPECT_NE(log.text().find(" WARN] launch: Download of mod 7 made no progress for 0.3 s\n"),
            std::string::npos)
      << log.text();
  const auto events = app->mod_downloads();
  ASSERT_GE(events.size(), 3u);
  // 1 of 4 and 2 of 4 give 25.0 and 50.0, and 100.0 is never sent.
  EXPECT_EQ(events[0], "[7,0.0]");
  EXPECT_EQ(events[1], "[7,25.0]");
  EXPECT_EQ(events[2], "[7,50.0]");
  EXPECT_EQ(std::count(events.begin(), events.end(), "[7,100.0]"), 0);
  EXPECT_FALSE(fs::exists(steam.game_args_file()));
}

TEST_F(Launch, ADownloadThatKeepsProgressingIsNotStalled) {
  steam.install_fake_game();
  std::string steps;
  // Each of the 100 steps adds one byte, so every check shows progress and no stall is reached.
  for (int i = 1; i <= 100; ++i) {
    steps += R"({"state":16,"downloaded":)" + std::to_string(i) + R"(,"total":100},)";
  }
  start(R"(,"items":[{"id":9,"steps":[)" + steps + R"({"state":4}]}])");
  // 100 checks 5 ms apart take longer than the 250 ms limit.
  EXPECT_EQ(launch({9}, std::nullopt, {.poll = 5ms, .stall_limit = 250ms}),
            service::resolve_json("null"));
  // 102 events: the starting 0.0, one per step for 1 to 100, and the final 100.0 when the item is
  // done. Index 50 is the step at 50 of 100.
  EXPECT_EQ(app->mod_downloads().size(), 102u);
  EXPECT_EQ(app->mod_downloads()[50], "[9,50.0]");
}
