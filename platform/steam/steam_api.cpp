/*
 * Loads the Steam client shared library at run time, looks up each flat C function it needs by
 * name into a table of function pointers, and returns a SteamApi that calls through that table.
 * load yields either a binding with every pointer resolved or the text of the first failure. The
 * library handle is a shared_ptr whose deleter calls dlclose, so the library stays mapped while
 * any copy of the binding lives. The calls that take an interface pointer check it and return a
 * neutral value instead of passing null to the library.
 */
#include "platform/steam/steam_api.hpp"

#include <dlfcn.h>

#include <system_error>

namespace morvane::steam {
namespace {

// Stores `name` from `library` into `out` as the function-pointer type Fn and returns true. On
// failure it writes the loader's message, or "missing symbol <name>" when there is none, into
// `error`, returns false and leaves `out` unchanged.
template <class Fn>
bool resolve(void* library, const char* name, Fn& out, std::string& error) {
  // Clears any earlier loader error, so the dlerror read after a null result describes this lookup
  // only.
  dlerror();
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string("missing symbol ") + name;
    return false;
  }
  // No signature check is possible here, so each field type in Functions has to match the exported
  // function exactly.
  out = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace

std::expected<SteamApi, std::string> SteamApi::load(const std::filesystem::path& library) {
  // RTLD_NOW binds every undefined symbol at open time, so a library that cannot link fails here
  // and not at a first call. RTLD_LOCAL keeps its symbols out of the global scope.
  void* raw = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (raw == nullptr) {
    const char* why = dlerror();
    return std::unexpected(why != nullptr ? std::string(why) : "cannot load " + library.string());
  }
  // The handle exists only after a successful dlopen, so every error return below still closes the
  // library through the deleter.
  std::shared_ptr<void> handle(raw, [](void* h) { ::dlclose(h); });

  Functions f{};
  std::string error;
  // The && chain stops at the first missing symbol, so `error` holds that one message and later
  // fields stay null, unused because the error is returned.
  bool ok =
      resolve(raw, "SteamAPI_Init", f.init, error) &&
      resolve(raw, "SteamAPI_ManualDispatch_Init", f.manual_dispatch_init, error) &&
      resolve(raw, "SteamAPI_SteamApps_v008", f.steam_apps, error) &&
      resolve(raw, "SteamAPI_ISteamApps_GetAppInstallDir", f.get_app_install_dir, error) &&
      resolve(raw, "SteamAPI_SteamUGC_v016", f.steam_ugc, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_GetNumSubscribedItems", f.get_num_subscribed_items, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_GetSubscribedItems", f.get_subscribed_items, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_SubscribeItem", f.subscribe_item, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_DownloadItem", f.download_item, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_GetItemState", f.get_item_state, error) &&
      resolve(raw, "SteamAPI_ISteamUGC_GetItemDownloadInfo", f.get_item_download_info, error) &&
      resolve(raw, "SteamAPI_SteamFriends_v017", f.steam_friends, error) &&
      resolve(raw, "SteamAPI_ISteamFriends_GetPersonaName", f.get_persona_name, error);
  if (!ok) return std::unexpected(std::move(error));
  return SteamApi(std::move(handle), f);
}

// /proc/self/exe links to the running program; /opt/game/launcher gives /opt/game/libsteam_api.so.
// Without the link, the bare name makes dlopen search the usual library path.
std::filesystem::path SteamApi::default_library_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "libsteam_api.so";
  return exe.parent_path() / "libsteam_api.so";
}

// No null checks are needed, since load resolved every pointer before building the binding.
bool SteamApi::init() { return fn_.init(); }
void SteamApi::manual_dispatch_init() { fn_.manual_dispatch_init(); }

ISteamApps* SteamApi::steam_apps() { return fn_.steam_apps(); }
ISteamUGC* SteamApi::steam_ugc() { return fn_.steam_ugc(); }
ISteamFriends* SteamApi::steam_friends() { return fn_.steam_friends(); }

std::uint32_t SteamApi::get_app_install_dir(ISteamApps* apps, AppId app, char* folder,
                                            std::uint32_t folder_size) {
  return apps ? fn_.get_app_install_dir(apps, app, folder, folder_size) : 0;
}

std::uint32_t SteamApi::get_num_subscribed_items(ISteamUGC* ugc) {
  return ugc ? fn_.get_num_subscribed_items(ugc) : 0;
}

std::uint32_t SteamApi::get_subscribed_items(ISteamUGC* ugc, PublishedFileId* ids,
                                             std::uint32_t max_entries) {
  return ugc ? fn_.get_subscribed_items(ugc, ids, max_entries) : 0;
}

// A null interface gives 0, meaning no call was started.
SteamApiCall SteamApi::subscribe_item(ISteamUGC* ugc, PublishedFileId id) {
  return ugc ? fn_.subscribe_item(ugc, id) : 0;
}

bool SteamApi::download_item(ISteamUGC* ugc, PublishedFileId id, bool high_priority) {
  return ugc ? fn_.download_item(ugc, id, high_priority) : false;
}

std::uint32_t SteamApi::get_item_state(ISteamUGC* ugc, PublishedFileId id) {
  return ugc ? fn_.get_item_state(ugc, id) : 0;
}

bool SteamApi::get_item_download_info(ISteamUGC* ugc, PublishedFileId id, std::uint64_t* downloaded,
                                      std::uint64_t* total) {
  return ugc ? fn_.get_item_download_info(ugc, id, downloaded, total) : false;
}

const char* SteamApi::get_persona_name(ISteamFriends* friends) {
  return friends ? fn_.get_persona_name(friends) : nullptr;
}

}  // namespace morvane::steam
