#pragma once
// A small web-view shell: windows that host a web view, a custom URI scheme
// that serves the page from memory, a script injected at document start, a
// message channel from the page, and `dispatch` onto the UI thread. The public
// operations forward to one backend (GTK 3 + WebKitGTK 4.1, gtk_engine.cpp);
// every operation reports failure as a value.
//
// A window keeps the one page the program loads into it: every other
// navigation (links, scripts, forms, history, reloads, new windows, dropped
// files and links) is refused, no sub-frame loads a document, the web view's own context menu is
// reduced to the editing items of a text field, and only the program's own page in the main frame
// can post messages.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview/asset.hpp"
#include "platform/webview/one_shot_bodies.hpp"

namespace morvane::webview {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

// An 8-bit RGBA image, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
  std::string label;
  std::string title;
  std::string entry = "/index.html";  // asset path of the page; empty: load later with `load`
  int width = 800;                    // inner size, logical pixels
  int height = 600;
  bool resizable = true;
  bool maximizable = true;
  bool visible = true;
  bool centred = false;
  bool focused = true;
  Icon icon;
};

struct EngineOptions {
  std::filesystem::path data_dir;   // the web view's storage (local storage among it)
  std::filesystem::path cache_dir;  // the web view's caches
  std::string scheme = "app";       // assets are served at <scheme>://app/<path>
  AssetTable assets;
  std::string user_script;      // run at document start, before any page script
  std::string message_handler;  // window.webkit.messageHandlers.<name>.postMessage
  // Called on the UI thread with a short note on what the engine refused (a
  // navigation, a drop, a message from a foreign origin) or trimmed (a
  // context menu); for the program's debug log. A refused address is named
  // by its origin only (page_origin.hpp), once per origin. May be empty.
  std::function<void(std::string)> debug_note;
};

// One load of a window's page: a new number each time a document is
// committed in its main frame, so that an answer meant for an earlier load
// never reaches a later one.
using PageLoad = std::uint64_t;

class Window {
 public:
  virtual ~Window() = default;
  const std::string& label() const { return label_; }

  // UI thread only.
  Result<> set_title(std::string_view title) { return set_title_impl(title); }
  Result<> show() { return show_impl(); }
  Result<> focus() { return focus_impl(); }
  Result<> close() { return close_impl(); }
  // Loads the asset at `path` (e.g. "/index.html") into the window's web view.
  Result<> load(std::string_view path) { return load_impl(path); }

  // Any thread: runs `script` in the window's current page on the UI
  // thread. Does nothing once the window is gone.
  void eval(std::string script) { eval_impl(std::nullopt, std::move(script)); }
  // Any thread: as `eval`, but only while `page` is still the window's
  // current page load.
  void eval_in(PageLoad page, std::string script) { eval_impl(page, std::move(script)); }
  // Any thread: on the UI thread, while `page` is still the window's current
  // page load, keeps `body` at a new address of the program's scheme and runs
  // `script_for(address)` in the page. The address cannot be guessed and
  // serves the body once, to this window's page load `page` only, and only to
  // a request that carries OneShotBodies::kFetchHeader; the body is
  // released once fetched, or unfetched when the next document is committed
  // or the window is gone. Nothing happens once `page` is gone.
  void offer_in(PageLoad page, OfferedBody body,
                std::function<std::string(std::string_view address)> script_for) {
    offer_impl(page, std::move(body), std::move(script_for));
  }

 protected:
  explicit Window(std::string label) : label_(std::move(label)) {}
  virtual Result<> set_title_impl(std::string_view title) = 0;
  virtual Result<> show_impl() = 0;
  virtual Result<> focus_impl() = 0;
  virtual Result<> close_impl() = 0;
  virtual Result<> load_impl(std::string_view path) = 0;
  virtual void eval_impl(std::optional<PageLoad> page, std::string script) = 0;
  virtual void offer_impl(PageLoad page, OfferedBody body,
                          std::function<std::string(std::string_view)> script_for) = 0;

 private:
  std::string label_;
};

// A text posted by the program's own page, with the window and the page load
// that posted it; called on the UI thread.
using MessageHandler =
    std::function<void(const std::shared_ptr<Window>& from, PageLoad page, std::string message)>;

class Engine {
 public:
  virtual ~Engine() = default;

  // Starts the windowing runtime on the calling thread, which becomes the UI
  // thread for the life of the process.
  static Result<std::unique_ptr<Engine>> create(EngineOptions options);

  // UI thread only.
  Result<std::shared_ptr<Window>> create_window(WindowOptions options, MessageHandler on_message) {
    return create_window_impl(std::move(options), std::move(on_message));
  }
  // The live window with this label, or null. UI thread only.
  std::shared_ptr<Window> window(std::string_view label) { return window_impl(label); }
  // Every live window, in the order they were made. UI thread only.
  std::vector<std::shared_ptr<Window>> windows() { return windows_impl(); }
  // A modal message box with a warning icon and one OK button; returns when
  // the user dismisses it. UI thread only.
  void message_box(std::string_view caption, std::string_view text) {
    message_box_impl(caption, text);
  }
  // Runs the event loop until the last window has closed. UI thread only.
  void run() { run_impl(); }

  // Any thread: runs `fn` on the UI thread (at once when called there).
  void dispatch(std::function<void()> fn) { dispatch_impl(std::move(fn)); }
  bool on_ui_thread() const { return on_ui_thread_impl(); }

 protected:
  Engine() = default;
  virtual Result<std::shared_ptr<Window>> create_window_impl(WindowOptions options,
                                                             MessageHandler on_message) = 0;
  virtual std::shared_ptr<Window> window_impl(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows_impl() = 0;
  virtual void message_box_impl(std::string_view caption, std::string_view text) = 0;
  virtual void run_impl() = 0;
  virtual void dispatch_impl(std::function<void()> fn) = 0;
  virtual bool on_ui_thread_impl() const = 0;
};

// Ends the process at once with `code`, after flushing standard output; no
// destructors run and no thread is joined.
[[noreturn]] void exit_now(int code);

}  // namespace morvane::webview
