/*
 * Launches DayZ for one server: launch wraps run_launch and turns its result into a
 * CommandOutcome. run_launch holds the Steam client's mutex for the whole sequence, reads and
 * checks the install folder, makes the mods link, downloads each requested Workshop item in order
 * through download_mod, then spawns the game detached with name, address, password and mod
 * arguments. download_mod polls the item on a timer and fails when nothing it observes changes
 * within the stall limit.
 */
#include "service/game/launch.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "platform/log/log.hpp"
#include "platform/os/process.hpp"
#include "platform/os/symlink.hpp"
#include "platform/text/debug_quote.hpp"
#include "platform/text/utf8.hpp"
#include "service/game/install_paths.hpp"
#include "service/game/mod_download.hpp"
#include "service/result/result.hpp"

namespace morvane::service {
namespace {

constexpr std::string_view kLogTarget = "morvane::game";

using Failure = std::unexpected<LaunchFailure>;

// DayZ's install folder as Steam reports it; empty when not installed.
std::string install_folder(steam::SteamApi& api) {
  // The zero-filled buffer and strnlen give an empty or bounded text even when the call writes
  // nothing or no terminator.
  std::array<char, kInstallDirBufferSize> buffer{};
  api.get_app_install_dir(api.steam_apps(), DAYZ_APP_ID, buffer.data(),
                          static_cast<std::uint32_t>(buffer.size()));
  return text::utf8_lossy(std::string_view(buffer.data(), ::strnlen(buffer.data(), buffer.size())));
}

// Makes `mods` in the install folder a link to the Workshop content folder,
// unless it already is a link (wherever it points).
std::expected<void, LaunchFailure> ensure_mods_link(const std::string& install) {
  const auto link = std::filesystem::path(install) / kModsEntry;
  // A link that points elsewhere is kept; otherwise a create is tried and its failure becomes
  // mklink_failed.
  if (os::is_symlink(link)) return {};
  if (auto made = os::create_symlink(workshop_content_folder(install), link); !made) {
    return Failure(LaunchError::mklink_failed(std::move(made.error())));
  }
  return {};
}

// What a state check saw; an unchanged observation is no progress.
struct Observation {
  std::uint32_t state = 0;
  bool info_ok = false;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  // Whole observations are compared, so a change in state, info success or either byte count
  // resets the stall clock.
  bool operator==(const Observation&) const = default;
};

// Subscribes to and downloads one item, sending its progress, until it
// leaves the Downloading and Download pending states.
rt::awaitable<std::expected<void, LaunchFailure>> download_mod(AppHandle& app, steam::SteamApi& api,
                                                               std::uint64_t id,
                                                               LaunchTimings timings) {
  MORVANE_INFO(kLogTarget, "Downloading {}", id);
  emit_mod_download(app, id, 0.0f);
  api.subscribe_item(api.steam_ugc(), id);
  api.download_item(api.steam_ugc(), id, true);

  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  std::optional<Observation> last;
  auto last_change = std::chrono::steady_clock::now();
  for (;;) {
    // The expiry is set before the checks, so each round lasts one poll period from its start.
    timer.expires_after(timings.poll);
    Observation seen;
    seen.state = api.get_item_state(api.steam_ugc(), id);
    // The loop ends as soon as neither bit is set, whatever the other state bits say.
    if ((seen.state & (steam::kItemStateDownloading | steam::kItemStateDownloadPending)) == 0)
      break;
    seen.info_ok = api.get_item_download_info(api.steam_ugc(), id, &seen.downloaded, &seen.total);
    // Both counts must be nonzero, which also avoids dividing by zero; 50 of 200 bytes sends 25.
    if (seen.info_ok && seen.downloaded != 0 && seen.total != 0) {
      const float percent =
          static_cast<float>(seen.downloaded) / static_cast<float>(seen.total) * 100.0f;
      emit_mod_download(app, id, percent);
    }
    const auto now = std::chrono::steady_clock::now();
    // In the first round last is empty, so it always counts as a change.
    if (last != seen) {
      last = seen;
      last_change = now;
    } else if (now - last_change >= timings.stall_limit) {
      co_return Failure(LaunchError::download_stalled(id, timings.stall_limit));
    }
    // as_tuple keeps a timer error from throwing; the result is ignored.
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  // 100 is sent however the item left the downloading states.
  emit_mod_download(app, id, 100.0f);
  co_return std::expected<void, LaunchFailure>{};
}

}  // namespace

std::string command_line_text(const std::string& program, const std::vector<std::string>& args,
                              std::optional<std::size_t> masked) {
  std::string line = text::debug_quoted(program);
  for (std::size_t i = 0; i < args.size(); ++i) {
    line.push_back(' ');
    // A nullopt mask never equals an index, so then nothing is masked.
    line += text::debug_quoted(masked == i ? std::string(kPasswordMask) : args[i]);
  }
  return line;
}

rt::awaitable<std::expected<void, LaunchFailure>> run_launch(
    std::shared_ptr<AppHandle> app, steam::SteamClientHandle client, std::string addr,
    std::vector<std::uint64_t> mods, std::optional<std::string> password, LaunchTimings timings) {
  // The lock is held across every download await, so launches sharing this client run one after
  // another.
  auto guard = co_await client->mutex.lock();
  steam::SteamApi& api = client->api;

  const std::string install = install_folder(api);
  // A missing install gives an empty folder, which counts 1 and fails here.
  if (ancestor_count(install) < kMinimumAncestorCount) {
    co_return Failure(LaunchError::bad_root_path());
  }
  if (auto linked = ensure_mods_link(install); !linked) co_return Failure(linked.error());

  std::string mod_argument = "-mod=";
  for (std::uint64_t id : mods) {
    auto done = co_await download_mod(*app, api, id, timings);
    if (!done) co_return Failure(done.error());
    // Ids 1 and 2 give "-mod=mods\1;mods\2;"; without mods the argument is "-mod=" alone.
    mod_argument += "mods\\" + std::to_string(id) + ";";
  }

  const char* persona = api.get_persona_name(api.steam_friends());
  // A null persona name becomes an empty name.
  const std::string name = text::utf8_lossy(persona != nullptr ? persona : "");

  const std::string program = (std::filesystem::path(install) / kGameProgram).string();
  // Index 5 is the password value, masked only in the log line; spawn gets the real args.
  constexpr std::size_t kPasswordIndex = 5;
  std::vector<std::string> args{"-name",
                                name,
                                "-connect",
                                std::move(addr),
                                "-password",
                                password.value_or(std::string()),
                                std::move(mod_argument)};
  MORVANE_INFO(kLogTarget, "Launching DayZ with args: {}",
               command_line_text(program, args, kPasswordIndex));
  if (auto started = os::spawn_detached(program, args); !started) {
    co_return Failure(started.error());
  }
  co_return std::expected<void, LaunchFailure>{};
}

rt::awaitable<CommandOutcome> launch(std::shared_ptr<AppHandle> app,
                                     steam::SteamClientHandle client, std::string addr,
                                     std::vector<std::uint64_t> mods,
                                     std::optional<std::string> password, LaunchTimings timings) {
  auto outcome = co_await run_launch(std::move(app), std::move(client), std::move(addr),
                                     std::move(mods), std::move(password), timings);
  if (!outcome) {
    co_return report_result("launch", std::unexpected(display_text(outcome.error())));
  }
  // Success answers with the JSON text null.
  co_return report_result("launch", std::string("null"));
}

}  // namespace morvane::service
