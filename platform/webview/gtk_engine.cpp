// The GTK 3 + WebKitGTK 4.1 backend of the web-view shell.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "platform/compress/brotli.hpp"
#include "platform/webview/gtk_page_guard.hpp"
#include "platform/webview/page_origin.hpp"
#include "platform/webview/webview.hpp"

namespace morvane::webview {

namespace {

class GtkEngine;

// Runs a boxed function once on the default main context.
gboolean run_boxed(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void delete_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

class NativeWindow final : public Window, public std::enable_shared_from_this<NativeWindow> {
 public:
  NativeWindow(GtkEngine* engine, std::string label, MessageHandler on_message)
      : Window(std::move(label)), engine_(engine), on_message_(std::move(on_message)) {}

  // Builds the GTK window and its web view; called once, on the UI thread.
  Result<> build(const WindowOptions& options, WebKitWebContext* context,
                 const EngineOptions& engine_options);

  bool alive() const { return window_ != nullptr; }
  bool shows(const WebKitWebView* view) const { return view_ != nullptr && view_ == view; }
  // The body offered to the current page load at `path`, now no longer kept.
  std::optional<OfferedBody> take_offered(std::string_view path) { return offered_.take(path); }

 protected:
  Result<> set_title_impl(std::string_view title) override {
    if (!alive()) return gone();
    gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
    return {};
  }
  Result<> show_impl() override {
    if (!alive()) return gone();
    gtk_widget_show(window_);
    return {};
  }
  Result<> focus_impl() override {
    if (!alive()) return gone();
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }
  Result<> close_impl() override {
    if (!alive()) return gone();
    gtk_window_close(GTK_WINDOW(window_));
    return {};
  }
  Result<> load_impl(std::string_view path) override {
    if (!alive()) return gone();
    // The one navigation the policy lets through: the program's own.
    own_load_ = page_address(scheme_, path);
    webkit_web_view_load_uri(view_, own_load_.c_str());
    return {};
  }
  void eval_impl(std::optional<PageLoad> page, std::string script) override;
  void offer_impl(PageLoad page, OfferedBody body,
                  std::function<std::string(std::string_view)> script_for) override;

 private:
  static Result<> gone() { return std::unexpected(Error{"the window is closed"}); }

  void note(std::string text) const;
  // Notes `text` the first time only: one line per refused origin, however
  // often a page asks.
  void note_once(std::string text);
  void run_script(const std::string& script) const;
  bool allows_navigation(WebKitNavigationAction* action);

  static void on_destroy(GtkWidget*, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  GtkEngine* engine_;
  MessageHandler on_message_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  std::string scheme_;
  // UI thread only, like the rest of the window's state.
  std::string own_load_;         // the address `load` asked for, until its navigation is decided
  std::string page_uri_;         // the document committed in the main frame
  PageLoad page_ = 0;            // counts the main frame's commits
  std::set<std::string> noted_;  // notes of refusals, each written once
  OneShotBodies offered_;        // to the current page load; dropped at each commit
};

class GtkEngine final : public Engine {
 public:
  explicit GtkEngine(EngineOptions options)
      : options_(std::move(options)), ui_thread_(std::this_thread::get_id()) {}

  Result<> start();

  const EngineOptions& options() const { return options_; }
  const DebugNote& note_sink() const { return options_.debug_note; }
  void window_destroyed() {
    const bool any =
        std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->alive(); });
    if (!any && running_) gtk_main_quit();
  }

 protected:
  Result<std::shared_ptr<Window>> create_window_impl(WindowOptions options,
                                                     MessageHandler on_message) override {
    if (!on_ui_thread()) return std::unexpected(Error{"windows are created on the UI thread"});
    if (window_impl(options.label))
      return std::unexpected(Error{"a window labelled " + options.label + " exists"});
    auto window = std::make_shared<NativeWindow>(this, options.label, std::move(on_message));
    if (auto built = window->build(options, context_, options_); !built)
      return std::unexpected(built.error());
    // Windows are kept for the life of the engine, so GTK callbacks that
    // still hold one after it is destroyed never see freed memory.
    windows_.push_back(window);
    return window;
  }

  std::shared_ptr<Window> window_impl(std::string_view label) override {
    for (const auto& w : windows_)
      if (w->alive() && w->label() == label) return w;
    return nullptr;
  }

  std::vector<std::shared_ptr<Window>> windows_impl() override {
    std::vector<std::shared_ptr<Window>> live;
    for (const auto& w : windows_)
      if (w->alive()) live.push_back(w);
    return live;
  }

  void message_box_impl(std::string_view caption, std::string_view text) override {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK, "%s", std::string(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  void run_impl() override {
    if (std::none_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->alive(); }))
      return;
    running_ = true;
    gtk_main();
    running_ = false;
  }

  void dispatch_impl(std::function<void()> fn) override {
    if (on_ui_thread()) {
      fn();
      return;
    }
    // The UI thread holds the default context for good (see start), so this
    // always queues the call for the UI thread's loop.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_boxed,
                               new std::function<void()>(std::move(fn)), delete_boxed);
  }

  bool on_ui_thread_impl() const override { return std::this_thread::get_id() == ui_thread_; }

 private:
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  void serve_offered(WebKitURISchemeRequest* request, std::string_view path);

  EngineOptions options_;
  std::thread::id ui_thread_;
  WebKitWebContext* context_ = nullptr;  // lives as long as the process
  std::vector<std::shared_ptr<NativeWindow>> windows_;
  bool running_ = false;
};

Result<> GtkEngine::start() {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(Error{"cannot open the display"});
  // Owned by this thread from now on: no other thread can run the context's
  // callbacks, so GTK is only ever touched here.
  g_main_context_acquire(g_main_context_default());

  std::error_code ec;
  std::filesystem::create_directories(options_.data_dir, ec);
  std::filesystem::create_directories(options_.cache_dir, ec);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", options_.data_dir.c_str(),
                                      "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(data);
  if (context_ == nullptr) return std::unexpected(Error{"cannot create the web context"});
  refuse_downloads(context_);

  webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), serve_asset, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());
  return {};
}

// Ends `request` with an error that says why.
void fail_request(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Ends `request` with `body`, whose bytes WebKit reads in place: the string
// is owned by the stream's GBytes and freed with it.
void finish_request(WebKitURISchemeRequest* request, std::string body,
                    const std::string& content_type, bool no_store) {
  const gsize size = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  if (no_store) {
    // Served once: no cache may keep a copy.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void GtkEngine::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  auto* engine = static_cast<GtkEngine*>(self);
  const std::string_view path = webkit_uri_scheme_request_get_path(request)
                                    ? webkit_uri_scheme_request_get_path(request)
                                    : "";
  if (OneShotBodies::is_one_shot_path(path)) return engine->serve_offered(request, path);
  const auto& assets = engine->options_.assets;
  auto it =
      std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.path == path; });
  if (it == assets.end()) return fail_request(request, "no asset " + std::string(path));
  auto body = compress::brotli_decompress(it->brotli);
  if (!body) return fail_request(request, std::string(path) + ": " + body.error());
  finish_request(request, std::move(*body), std::string(it->content_type), false);
}

// True when `request` carries the header with which the page's transport
// asks for a one-shot body.
bool asked_by_transport(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return false;
  const char* value =
      soup_message_headers_get_one(headers, std::string(OneShotBodies::kFetchHeader).c_str());
  return value != nullptr && value == OneShotBodies::kFetchHeaderValue;
}

// A one-shot body goes only to the transport's own fetch (never to an element
// of the page that names its address), from the window whose view asks, for
// the page's own address, and only while that window keeps it for its
// current page load. Any other request leaves the body where it is.
void GtkEngine::serve_offered(WebKitURISchemeRequest* request, std::string_view path) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  std::optional<OfferedBody> body;
  if (uri != nullptr && is_own_page(uri, options_.scheme) && asked_by_transport(request)) {
    for (const auto& w : windows_) {
      if (w->shows(view)) {
        body = w->take_offered(path);
        break;
      }
    }
  }
  if (!body) return fail_request(request, "nothing is offered at " + std::string(path));
  finish_request(request, std::move(body->bytes), body->content_type, true);
}

// Turns off one of WebKit's features by its identifier; one this WebKit does
// not know is left alone.
void disable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

Result<> NativeWindow::build(const WindowOptions& options, WebKitWebContext* context,
                             const EngineOptions& engine_options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!engine_options.user_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(
        engine_options.user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (!engine_options.message_handler.empty()) {
    if (!webkit_user_content_manager_register_script_message_handler(
            content, engine_options.message_handler.c_str())) {
      g_object_unref(content);
      return std::unexpected(Error{"cannot register the page's message handler"});
    }
    const std::string signal = "script-message-received::" + engine_options.message_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
  }

  // No accelerated compositing: the page is flat rows and text, which the
  // CPU paints at once. Composited, the first frame after the window is shown
  // waits for a GL context and the layers' first paint (about a second with
  // the software GL of a machine without a GPU), where a bare page takes 0.3 s.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  // The page is hidden until it asks to be shown, and its show delay is a
  // timer: a hidden page's timers would fire only on the next whole second.
  disable_feature(settings, "HiddenPageDOMTimerThrottling");
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);  // the view holds it
  g_object_unref(settings);
  if (view_ == nullptr) return std::unexpected(Error{"cannot create the web view"});
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  guard_web_view(view_, &engine_->note_sink());

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, options.title.c_str());
  gtk_widget_set_size_request(GTK_WIDGET(view_), options.width, options.height);
  gtk_window_set_default_size(w, options.width, options.height);
  // A window that cannot be resized offers no maximize either.
  gtk_window_set_resizable(w, options.resizable ? TRUE : FALSE);
  if (!options.maximizable && options.resizable) {
    GdkGeometry hints{};
    hints.max_width = options.width;
    hints.max_height = options.height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }
  if (options.centred) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_focus_on_map(w, options.focused ? TRUE : FALSE);
  if (options.icon.width > 0 && options.icon.height > 0 &&
      options.icon.rgba.size() ==
          static_cast<std::size_t>(options.icon.width) * options.icon.height * 4) {
    GBytes* pixels = g_bytes_new(options.icon.rgba.data(), options.icon.rgba.size());
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, options.icon.width,
                                  options.icon.height, options.icon.width * 4);
    g_bytes_unref(pixels);
    gtk_window_set_icon(w, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  scheme_ = engine_options.scheme;
  // Realized, the window has its size though it is not shown: the page lays
  // out and draws its rows at that size while hidden, instead of at 0 x 0
  // and once more after the window is shown.
  gtk_widget_realize(window_);
  if (!options.entry.empty()) (void)load_impl(options.entry);
  if (options.visible) gtk_widget_show(window_);
  return {};
}

void NativeWindow::run_script(const std::string& script) const {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void NativeWindow::eval_impl(std::optional<PageLoad> page, std::string script) {
  auto run = [weak = weak_from_this(), page, script = std::move(script)] {
    auto self = weak.lock();
    if (!self || !self->alive()) return;
    if (page && *page != self->page_) return;  // that page load is gone
    self->run_script(script);
  };
  engine_->dispatch(std::move(run));
}

void NativeWindow::offer_impl(PageLoad page, OfferedBody body,
                              std::function<std::string(std::string_view)> script_for) {
  auto run = [weak = weak_from_this(), page, body = std::move(body),
              script_for = std::move(script_for)]() mutable {
    auto self = weak.lock();
    if (!self || !self->alive()) return;
    if (page != self->page_) return;  // that page load is gone
    const std::string address = page_address(self->scheme_, self->offered_.keep(std::move(body)));
    self->run_script(script_for(address));
  };
  engine_->dispatch(std::move(run));
}

void NativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->offered_.drop_all();
  window->engine_->window_destroyed();
}

void NativeWindow::note(std::string text) const {
  if (engine_->note_sink()) engine_->note_sink()(std::move(text));
}

void NativeWindow::note_once(std::string text) {
  if (noted_.insert(text).second) note(std::move(text));
}

// WebKitGTK 4.1 hands the handler only the posted value: no frame and no
// origin of the sender. The sender is therefore taken to be the document
// committed in the main frame. Sub-frames could post too, but the policy
// below lets no sub-frame load a document (see allows_navigation), so every
// script that can reach the handler is the page's own.
void NativeWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  if (!window->alive() || !window->on_message_) return;
  if (!is_own_page(window->page_uri_, window->scheme_)) {
    window->note_once("ignored a message from " + origin_of(window->page_uri_) +
                      ", not the program's own page");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the transport only posts texts
  gchar* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  window->on_message_(window->shared_from_this(), window->page_, std::move(message));
}

// Only the program's own load, and steps between fragments of the document
// shown, are followed. Links, scripts setting `location`, forms, reloads,
// history steps and redirects all end here, in any frame.
//
// No sub-frame loads a document. WebKitGTK's navigation action does not say
// which frame navigates, so a frame sent to the page's own address with
// another fragment passes this check like the main frame's own step; its
// document is then refused at the response, whose decision does tell the
// main frame's document from a sub-frame's (on_decide_policy). The program's
// page also forbids frames in its Content-Security-Policy (frame-src 'none'),
// so that a frame of its own never even asks.
bool NativeWindow::allows_navigation(WebKitNavigationAction* action) {
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = target ? target : "";
  if (type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
      webkit_navigation_action_is_redirect(action))
    return false;
  if (!own_load_.empty() && uri == own_load_) {
    own_load_.clear();
    return true;
  }
  return is_own_page(uri, scheme_) && is_fragment_step(page_uri_, uri);
}

gboolean NativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (window->allows_navigation(action)) {
        webkit_policy_decision_use(decision);
      } else {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        window->note_once("refused a navigation to " + origin_of(uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      window->note_once("refused a new window for " + origin_of(uri ? uri : ""));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Only the page's own documents, only in the main frame, and only
      // what the view can show (anything else would become a download).
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        window->note_once("refused a sub-frame's document from " + origin_of(uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
      } else if (is_own_page(uri ? uri : "", window->scheme_) &&
                 webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
      } else {
        window->note_once("refused a response from " + origin_of(uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

void NativeWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<NativeWindow*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  window->page_uri_ = uri ? uri : "";
  ++window->page_;
  window->offered_.drop_all();  // offered to the document that is gone
}

}  // namespace

Result<std::unique_ptr<Engine>> Engine::create(EngineOptions options) {
  auto engine = std::make_unique<GtkEngine>(std::move(options));
  if (auto started = engine->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<Engine>(std::move(engine));
}

void exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace morvane::webview
