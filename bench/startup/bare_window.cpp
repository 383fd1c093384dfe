// The reference for the start-up benchmark: a bare WebKitGTK window of the
// program's size whose page is one flat colour. It loads the page hidden,
// then shows the window and prints "shown EPOCH_MS"; the benchmark polls the
// screen for the colour to time the first paint.
//
//   bare_window_bench [--warm]
//
// --warm: first a throw-away window ("warm-up web view", another colour)
// loads and paints its page (two animation frames after it is shown), and is
// closed; the measured window's view then shares its web process. That is
// the state the program's window is shown in: its engine has loaded and run
// its page well before the window shows. Without it the measured window is
// the process's first.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

long long epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct View {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

View new_view(const char* title, WebKitWebView* related) {
  View v;
  v.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(v.window), title);
  gtk_window_set_default_size(GTK_WINDOW(v.window), 1280, 720);
  gtk_window_set_resizable(GTK_WINDOW(v.window), FALSE);
  gtk_window_set_position(GTK_WINDOW(v.window), GTK_WIN_POS_CENTER);
  v.view = WEBKIT_WEB_VIEW(related != nullptr ? webkit_web_view_new_with_related_view(related)
                                              : webkit_web_view_new());
  gtk_widget_set_size_request(GTK_WIDGET(v.view), 1280, 720);
  gtk_container_add(GTK_CONTAINER(v.window), GTK_WIDGET(v.view));
  gtk_widget_show(GTK_WIDGET(v.view));
  return v;
}

void load_colour(WebKitWebView* view, const char* rgb) {
  char html[160];
  std::snprintf(html, sizeof html, "<!doctype html><body style='margin:0;background:rgb(%s)'>",
                rgb);
  webkit_web_view_load_html(view, html, nullptr);
}

void on_measured_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_widget_show(GTK_WIDGET(window));
  std::printf("shown %lld\n", epoch_ms());
  std::fflush(stdout);
}

// The measured window: shown once its page has loaded; closing it ends the program.
void start_measured(WebKitWebView* related) {
  const View v = new_view("bare web view", related);
  g_signal_connect(v.view, "load-changed", G_CALLBACK(on_measured_loaded), v.window);
  g_signal_connect(v.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  load_colour(v.view, "101,163,13");
}

void on_warm_up_painted(GObject* view, GAsyncResult* result, gpointer window) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, &error)) {
    g_object_unref(value);
  }
  if (error != nullptr) {
    std::fprintf(stderr, "bare_window: the warm-up frame wait failed: %s\n", error->message);
    g_error_free(error);
  }
  start_measured(WEBKIT_WEB_VIEW(view));
  gtk_widget_destroy(GTK_WIDGET(window));
}

void on_warm_up_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_widget_show(GTK_WIDGET(window));
  // Two animation frames after the show: the first frame has been drawn.
  static const char kTwoFrames[] =
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_warm_up_painted, window);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool warm = argc > 1 && std::strcmp(argv[1], "--warm") == 0;
  if (argc > 2 || (argc == 2 && !warm)) {
    std::fprintf(stderr, "usage: bare_window_bench [--warm]\n");
    return 2;
  }
  if (warm) {
    const View v = new_view("warm-up web view", nullptr);
    g_signal_connect(v.view, "load-changed", G_CALLBACK(on_warm_up_loaded), v.window);
    load_colour(v.view, "120,120,120");
  } else {
    start_measured(nullptr);
  }
  gtk_main();
  return 0;
}
