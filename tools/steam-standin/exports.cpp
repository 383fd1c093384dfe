// The exported flat functions. Each call is written to the journal as its
// name followed by its arguments (interface pointers left out), separated by
// single blanks; see README.md.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "journal.hpp"
#include "standin_state.hpp"

// extern "C" keeps these names unmangled, so each exported symbol is exactly the flat function
// name, and default visibility keeps them exported even when the library is otherwise built with
// hidden symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// load_state reads this variable afresh on every load, so a test can point it at another state
// file before the next SteamAPI_Init.
constexpr const char* kStateVariable = "MORVANE_STEAM_STANDIN_STATE";
// When set and non-empty, this variable takes precedence over the journal path given in the state
// file.
constexpr const char* kJournalVariable = "MORVANE_STEAM_STANDIN_JOURNAL";
// The answer of GetItemState for an item the state file does not describe:
// installed, nothing to download.
constexpr std::uint32_t kItemStateInstalled = 4;

// The interface objects handed out; only their addresses matter.
struct Interface {
  char tag;
};
// Each accessor hands out the address of one of these objects, and each interface method compares
// its pointer argument against the same object; the tag values are never read.
Interface g_apps{'a'};
Interface g_ugc{'u'};
Interface g_friends{'f'};

// One instance is shared by every exported function. `loaded` stays true after the first attempt
// even when that attempt failed, so only SteamAPI_Init reads the file again.
struct Standin {
  std::mutex mutex;  // guards everything below and the journal's order
  bool loaded = false;
  standin::State state;
};

// Destroyed when the library is unloaded.
Standin& standin_instance() {
  static Standin instance;
  return instance;
}

// The environment wins over the state file. An empty result makes append_journal write nothing.
std::string journal_path(const standin::State& state) {
  if (const char* path = std::getenv(kJournalVariable); path != nullptr && *path != '\0') {
    return path;
  }
  return state.journal;
}

// Reads the state file named by the environment; a missing or bad file is a
// Steam that is not running.
void load_state(Standin& s) {
  // `loaded` is set first, so every early return below still counts as loaded. The state is reset
  // first, so a failed reload leaves running false and no items rather than the previous picture.
  s.loaded = true;
  s.state = standin::State{};
  const char* path = std::getenv(kStateVariable);
  if (path == nullptr || *path == '\0') {
    std::fprintf(stderr, "steam-standin: %s is not set; Steam is not running\n", kStateVariable);
    return;
  }
  // Close-on-exec, like the launcher's own files: this library lives inside
  // the launcher, whose started programs must inherit none of its files.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rbe"), &std::fclose);
  std::string text;
  if (file) {
    char buffer[4096];
    // The file is read in 4096-byte chunks until fread returns 0, which happens both at end of
    // file and on an error. The ferror check below tells the two apart.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
      text.append(buffer, n);
    }
  }
  if (!file || std::ferror(file.get())) {
    std::fprintf(stderr, "steam-standin: cannot read %s; Steam is not running\n", path);
    return;
  }
  auto parsed = standin::parse_state(text);
  if (!parsed) {
    std::fprintf(stderr, "steam-standin: %s: %s; Steam is not running\n", path,
                 parsed.error().c_str());
    return;
  }
  // Only a complete parse replaces the default state; any parse error leaves it at the defaults.
  s.state = std::move(*parsed);
}

// Locks the stand-in, loading the state on first use.
class Call {
 public:
  // The lock is held for the whole call, so concurrent calls are serialized and their journal
  // lines appear in the order the calls ran. The first call of any kind loads the state.
  explicit Call(std::string name) : lock_(standin_instance().mutex), line_(std::move(name)) {
    if (!s().loaded) load_state(s());
  }
  // The destructor body runs before lock_ is released, so the journal write is also made under the
  // lock. It uses the journal path of the current state, which after a reload is the new one.
  // Every return path writes the line, including early ones.
  ~Call() { standin::append_journal(journal_path(s().state), line_); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  Standin& s() { return standin_instance(); }
  standin::State& state() { return s().state; }

  template <class T>
  Call& arg(const T& value) {
    std::ostringstream out;
    out << value;
    line_ += ' ';
    line_ += out.str();
    return *this;
  }
  // Marks a call whose interface argument is not the one handed out.
  void check_interface(const void* given, const Interface& expected) {
    // Only addresses are compared, so a null pointer is marked too. The call still proceeds and
    // answers as usual.
    if (given != &expected) line_ += " bad-interface";
  }
  void mark(const char* note) {
    line_ += ' ';
    line_ += note;
  }
  // The state file is read again unconditionally, which also resets every item's download
  // progress.
  void reload() { load_state(s()); }

 private:
  std::lock_guard<std::mutex> lock_;
  std::string line_;
};

// When the state says not running, the accessor answers null instead of an interface.
void* interface_if_running(Call& call, Interface& iface) {
  return call.state().running ? &iface : nullptr;
}

// The returned pointer refers to a node in the map, which is stable. Callers use it only while the
// Call holds the lock.
standin::ItemPlan* plan_of(Call& call, std::uint64_t id) {
  auto it = call.state().items.find(id);
  return it == call.state().items.end() ? nullptr : &it->second;
}

}  // namespace

STANDIN_EXPORT bool SteamAPI_Init() {
  Call call("SteamAPI_Init");
  // The constructor may already have loaded the state on this same call. Reloading still lets a
  // test change the state file between Init calls, and it restarts all item plans.
  call.reload();
  return call.state().running;
}

STANDIN_EXPORT void SteamAPI_ManualDispatch_Init() { Call call("SteamAPI_ManualDispatch_Init"); }

STANDIN_EXPORT void* SteamAPI_SteamApps_v008() {
  Call call("SteamAPI_SteamApps_v008");
  return interface_if_running(call, g_apps);
}

STANDIN_EXPORT std::uint32_t SteamAPI_ISteamApps_GetAppInstallDir(void* apps, std::uint32_t app,
                                                                  char* folder,
                                                                  std::uint32_t size) {
  Call call("SteamAPI_ISteamApps_GetAppInstallDir");
  call.arg(app).arg(size);
  call.check_interface(apps, g_apps);
  // A null buffer returns 0 before the buffer check, so nothing is marked.
  if (folder == nullptr) return 0;
  // The caller is expected to pass a zeroed buffer. Any nonzero byte among the first `size` bytes
  // adds "nonzero-buffer" to the journal line.
  if (std::any_of(folder, folder + size, [](char c) { return c != 0; }))
    call.mark("nonzero-buffer");
  const auto& dir = call.state().install_dir;
  if (!dir || size == 0) return 0;
  // The folder is truncated to size - 1 characters and terminated. The answer counts the
  // terminator: a 10-character folder with size 8 copies 7 characters and returns 8.
  std::size_t n = std::min<std::size_t>(dir->size(), size - 1);
  std::memcpy(folder, dir->data(), n);
  folder[n] = '\0';
  return static_cast<std::uint32_t>(n + 1);
}

STANDIN_EXPORT void* SteamAPI_SteamUGC_v016() {
  Call call("SteamAPI_SteamUGC_v016");
  return interface_if_running(call, g_ugc);
}

STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetNumSubscribedItems(void* ugc) {
  Call call("SteamAPI_ISteamUGC_GetNumSubscribedItems");
  call.check_interface(ugc, g_ugc);
  const auto& st = call.state();
  // subscribed_count may deliberately disagree with the list that GetSubscribedItems copies.
  return st.subscribed_count.value_or(static_cast<std::uint32_t>(st.subscribed.size()));
}

STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetSubscribedItems(void* ugc, std::uint64_t* ids,
                                                                   std::uint32_t max_entries) {
  Call call("SteamAPI_ISteamUGC_GetSubscribedItems");
  call.arg(max_entries);
  call.check_interface(ugc, g_ugc);
  if (ids == nullptr) return 0;
  if (std::any_of(ids, ids + max_entries, [](std::uint64_t v) { return v != 0; })) {
    call.mark("nonzero-buffer");
  }
  const auto& subscribed = call.state().subscribed;
  // At most max_entries ids are copied, in list order. With 3 subscribed and max_entries 2, the
  // first two are copied and 2 is returned.
  std::size_t n = std::min<std::size_t>(subscribed.size(), max_entries);
  std::copy_n(subscribed.begin(), n, ids);
  return static_cast<std::uint32_t>(n);
}

STANDIN_EXPORT std::uint64_t SteamAPI_ISteamUGC_SubscribeItem(void* ugc, std::uint64_t id) {
  Call call("SteamAPI_ISteamUGC_SubscribeItem");
  call.arg(id);
  call.check_interface(ugc, g_ugc);
  return 0x5000'0000'0000'0000ULL | id;  // an asynchronous-call handle nobody examines
}

STANDIN_EXPORT bool SteamAPI_ISteamUGC_DownloadItem(void* ugc, std::uint64_t id,
                                                    bool high_priority) {
  Call call("SteamAPI_ISteamUGC_DownloadItem");
  call.arg(id).arg(high_priority ? 1 : 0);
  call.check_interface(ugc, g_ugc);
  // The plan restarts, so the next GetItemState answers step 0 again. An id without a plan still
  // gets true.
  if (auto* plan = plan_of(call, id)) {
    plan->begun = false;
    plan->current = 0;
  }
  return true;
}

STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetItemState(void* ugc, std::uint64_t id) {
  Call call("SteamAPI_ISteamUGC_GetItemState");
  call.arg(id);
  call.check_interface(ugc, g_ugc);
  auto* plan = plan_of(call, id);
  if (plan == nullptr || plan->steps.empty()) return kItemStateInstalled;
  // The first check after a load or after DownloadItem answers step 0, and each later check
  // advances by one until the last step, which then repeats. With 3 steps, the answers are steps
  // 0, 1, 2, 2, and so on.
  if (!plan->begun) {
    plan->begun = true;
    plan->current = 0;
  } else if (plan->current + 1 < plan->steps.size()) {
    ++plan->current;
  }
  return plan->steps[plan->current].state;
}

STANDIN_EXPORT bool SteamAPI_ISteamUGC_GetItemDownloadInfo(void* ugc, std::uint64_t id,
                                                           std::uint64_t* downloaded,
                                                           std::uint64_t* total) {
  Call call("SteamAPI_ISteamUGC_GetItemDownloadInfo");
  call.arg(id);
  call.check_interface(ugc, g_ugc);
  auto* plan = plan_of(call, id);
  if (plan == nullptr || plan->steps.empty()) {
    if (downloaded) *downloaded = 0;
    if (total) *total = 0;
    return false;
  }
  // This reports the step most recently answered by GetItemState without advancing. Before any
  // state check it reports step 0, because current starts at 0. Null output pointers are skipped.
  const auto& step = plan->steps[plan->current];
  if (downloaded) *downloaded = step.downloaded;
  if (total) *total = step.total;
  return step.info_ok;
}

STANDIN_EXPORT void* SteamAPI_SteamFriends_v017() {
  Call call("SteamAPI_SteamFriends_v017");
  return interface_if_running(call, g_friends);
}

STANDIN_EXPORT const char* SteamAPI_ISteamFriends_GetPersonaName(void* friends) {
  Call call("SteamAPI_ISteamFriends_GetPersonaName");
  call.check_interface(friends, g_friends);
  // The pointer refers to the string inside the shared state. It stays valid until the next load
  // replaces that state.
  return call.state().persona.c_str();
}
