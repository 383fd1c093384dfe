#pragma once
// The Steam client library's flat C functions, resolved at run time from a
// shared library. A library that cannot be loaded, or lacks one of the
// functions, is reported by `load`; callers treat that like a failed
// `init()` (Steam not running).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace morvane::steam {

using AppId = std::uint32_t;
using PublishedFileId = std::uint64_t;
using SteamApiCall = std::uint64_t;

// Opaque interface objects handed out by the library.
struct ISteamApps;
struct ISteamUGC;
struct ISteamFriends;

// Item-state bits of the Workshop interface that the launcher tests.
inline constexpr std::uint32_t kItemStateDownloading = 16;
inline constexpr std::uint32_t kItemStateDownloadPending = 32;

class SteamApi {
 public:
  // Loads `library` and resolves every function below.
  static std::expected<SteamApi, std::string> load(const std::filesystem::path& library);
  // libsteam_api.so in the folder of the running executable.
  static std::filesystem::path default_library_path();

  // SteamAPI_Init: true when the Steam API is ready for this process.
  bool init();
  // SteamAPI_ManualDispatch_Init.
  void manual_dispatch_init();

  // The interface accessors; null when Steam yields no interface.
  ISteamApps* steam_apps();
  ISteamUGC* steam_ugc();
  ISteamFriends* steam_friends();

  // Thin calls on an interface. A null interface is never passed on to the
  // library: the call then does nothing and gives the neutral answer shown.
  std::uint32_t get_app_install_dir(ISteamApps* apps, AppId app, char* folder,
                                    std::uint32_t folder_size);  // 0
  std::uint32_t get_num_subscribed_items(ISteamUGC* ugc);        // 0
  std::uint32_t get_subscribed_items(ISteamUGC* ugc, PublishedFileId* ids,
                                     std::uint32_t max_entries);               // 0
  SteamApiCall subscribe_item(ISteamUGC* ugc, PublishedFileId id);             // 0
  bool download_item(ISteamUGC* ugc, PublishedFileId id, bool high_priority);  // false
  std::uint32_t get_item_state(ISteamUGC* ugc, PublishedFileId id);            // 0
  bool get_item_download_info(ISteamUGC* ugc, PublishedFileId id, std::uint64_t* downloaded,
                              std::uint64_t* total);  // false
  // A zero-terminated UTF-8 text owned by the library (null when none).
  const char* get_persona_name(ISteamFriends* friends);

 private:
  struct Functions {
    bool (*init)();
    void (*manual_dispatch_init)();
    ISteamApps* (*steam_apps)();
    std::uint32_t (*get_app_install_dir)(ISteamApps*, AppId, char*, std::uint32_t);
    ISteamUGC* (*steam_ugc)();
    std::uint32_t (*get_num_subscribed_items)(ISteamUGC*);
    std::uint32_t (*get_subscribed_items)(ISteamUGC*, PublishedFileId*, std::uint32_t);
    SteamApiCall (*subscribe_item)(ISteamUGC*, PublishedFileId);
    bool (*download_item)(ISteamUGC*, PublishedFileId, bool);
    std::uint32_t (*get_item_state)(ISteamUGC*, PublishedFileId);
    bool (*get_item_download_info)(ISteamUGC*, PublishedFileId, std::uint64_t*, std::uint64_t*);
    ISteamFriends* (*steam_friends)();
    const char* (*get_persona_name)(ISteamFriends*);
  };

  SteamApi(std::shared_ptr<void> library, Functions functions)
      : library_(std::move(library)), fn_(functions) {}

  // Keeps the library loaded while any copy of the binding lives.
  std::shared_ptr<void> library_;
  Functions fn_;
};

}  // namespace morvane::steam
