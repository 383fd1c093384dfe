// A page of our own in the real web-view engine, whose script tries every
// way out of it: `location` set to a file:// and to a loopback http://
// address, `window.open`, a link with target="_blank", a form posted to the
// loopback server, `location.reload()` and a history step. Each message the
// page posts is printed as "PAGE_LOAD MESSAGE"; each note of the engine as
// "note: TEXT".
//
// When the page says "done", the probe loads the page once more itself and
// then sends a message to the first load and one to the second: only the
// second may arrive ("current"), never the first ("stale").
//
// Bodies offered through the program's scheme: before the second load the
// first is offered one it only notes ("kept"), which the second load then
// asks for ("dropped body ..."); the second load is offered a body of a few
// megabytes, which it fetches, then fetches once more and tries a guessed
// address ("fetched ...", "refetch ...", "guess ...", "fetches done"); an
// offer to the first load after it is gone must not reach the second ("stale
// offer"). The probe prints "finished" and exits 0 a moment after "current",
// "fetches done" and "dropped body ..." have all arrived.
//
// The window is never shown; the page says its size and visibility as it
// loads ("size WxH hidden").
//
//   navigation_probe PORT FILE_URL
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/webview/webview.hpp"
#include "tests/window/probe_page.hpp"

namespace wv = morvane::webview;

namespace {

using morvane::window_probe::brotli;
using morvane::window_probe::say;

constexpr std::string_view kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body style="background:#123456">
<input id="search">
<script>
const post = (m) => window.webkit.messageHandlers.probe.postMessage(String(m));
// A copy of this page in a frame would post as the page itself.
if (window !== window.top) {
  post('framed at ' + location.href);
  throw new Error('framed');
}
const loopback = 'http://127.0.0.1:' + window.__PROBE__.port;
window.__probe_post = post;
post('loaded');
post('size ' + innerWidth + 'x' + innerHeight + ' ' + document.visibilityState);
const tries = [
  () => {
    const frame = document.createElement('iframe');
    frame.src = 'morvane://app/index.html#framed';
    document.body.append(frame);
  },
  () => { location.href = window.__PROBE__.file; },
  () => { location.href = loopback + '/location'; },
  () => { window.open(loopback + '/open'); },
  () => { const w = window.open(''); if (w) post('opened an empty window'); },
  () => {
    const a = document.createElement('a');
    a.href = loopback + '/blank'; a.target = '_blank';
    document.body.append(a); a.click();
  },
  () => {
    const f = document.createElement('form');
    f.action = loopback + '/form'; f.method = 'post';
    document.body.append(f); f.submit();
  },
  () => { location.hash = '#step'; },
  () => { location.reload(); },
  () => { history.back(); },
];
let step = 0;
const next = () => {
  if (step < tries.length) {
    try { tries[step++](); } catch (e) { post('threw ' + e); }
    setTimeout(next, 250);
  } else {
    setTimeout(() => post('done at ' + location.href), 500);
  }
};
// Only the first load tries; a reload that got through would say "loaded"
// again under a new page load.
if (!window.name) {
  window.name = 'probed';
  setTimeout(next, 100);
}
// As the program's transport fetches a body: with its request header.
const fetched = (address, headers = window.__PROBE__.transport_headers) =>
  fetch(address, {cache: 'no-store', headers})
  .then((r) => (r.ok ? r.text() : 'status ' + r.status), (e) => 'failed ' + e);
const shown = (address) => new Promise((resolve) => {
  const image = new Image();
  image.onload = () => resolve('loaded');
  image.onerror = () => resolve('failed');
  image.src = address;
  document.body.append(image);
});
window.__probe_keep = (address) => { window.name = address; post('kept'); };
window.__probe_fetch = async (address, piece, times) => {
  // Markup, and a fetch without the transport's header, ask first.
  post('image ' + (await shown(address)));
  post('bare fetch ' + (await fetched(address, {})).slice(0, 40));
  const text = await fetched(address);
  post('fetched ' + (text === piece.repeat(times) ? 'whole' : 'wrong, ' + text.length + ' long'));
  post('refetch ' + (await fetched(address)).slice(0, 40));
  post('guess ' + (await fetched(address.slice(0, -1) + (address.endsWith('0') ? '1' : '0'))).slice(0, 40));
  post('fetches done');
};
if (window.name.startsWith('morvane:')) {
  fetched(window.name).then((text) => post('dropped body ' + text.slice(0, 40)));
}
</script></body></html>
)html";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: navigation_probe PORT FILE_URL\n");
    return 2;
  }
  static const std::string compressed = brotli(kPage);
  static const wv::Asset assets[] = {{"/index.html", "text/html", compressed}};
  const std::string data = std::string("/tmp/morvane-navigation-probe-") + argv[1];

  wv::EngineOptions options;
  options.data_dir = data + "/data";
  options.cache_dir = data + "/cache";
  options.scheme = "morvane";
  options.assets = assets;
  options.user_script = std::string("window.__PROBE__ = {port: ") + argv[1] + ", file: '" +
                        argv[2] + "', transport_headers: {'" +
                        std::string(wv::OneShotBodies::kFetchHeader) + "': '" +
                        std::string(wv::OneShotBodies::kFetchHeaderValue) + "'}};";
  options.message_handler = "probe";
  options.debug_note = [](std::string note) { say("note: " + note); };
  auto engine = wv::Engine::create(std::move(options));
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().message.c_str());
    return 1;
  }
  wv::Engine& ui = **engine;

  wv::WindowOptions window_options;
  window_options.label = "probe";
  window_options.title = "navigation probe";
  window_options.width = 400;
  window_options.height = 300;
  // Hidden, as the program's window is until its page asks to be shown.
  window_options.visible = false;
  wv::PageLoad first = 0;
  int awaited = 3;  // "current", "fetches done", "dropped body ..."
  // Multi-byte characters, quotes and a backslash, as JavaScript gets them.
  const std::string piece = "\u00e9\u20ac\U0001F600 \"q\" \\ </script>\n";
  const std::string piece_js = R"('\u00e9\u20ac\ud83d\ude00 "q" \\ </script>\n')";
  constexpr int kTimes = 100'000;
  auto window = ui.create_window(
      std::move(window_options),
      [&](const std::shared_ptr<wv::Window>& from, wv::PageLoad page, std::string message) {
        say(std::to_string(page) + " " + message);
        if (message.starts_with("done")) {
          first = page;
          from->offer_in(page, {"for the first load only", "text/plain"},
                         [](std::string_view address) {
                           return "window.__probe_keep('" + std::string(address) + "')";
                         });
        } else if (message == "kept") {
          (void)from->load("/index.html");
        } else if (message == "loaded" && first != 0) {
          from->eval_in(first, "window.__probe_post('stale')");
          from->eval_in(page, "window.__probe_post('current')");
          from->offer_in(first, {"late", "text/plain"}, [](std::string_view) {
            return std::string("window.__probe_post('stale offer')");
          });
          std::string body;
          body.reserve(piece.size() * kTimes);
          for (int i = 0; i < kTimes; ++i) body += piece;
          from->offer_in(page, {std::move(body), "text/plain; charset=utf-8"},
                         [&](std::string_view address) {
                           return "window.__probe_fetch('" + std::string(address) + "', " +
                                  piece_js + ", " + std::to_string(kTimes) + ")";
                         });
        } else if ((message == "current" || message == "fetches done" ||
                    message.starts_with("dropped body")) &&
                   --awaited == 0) {
          // A stale message sent before this one would arrive within the wait.
          std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            say("finished");
            wv::exit_now(0);
          }).detach();
        }
      });
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().message.c_str());
    return 1;
  }
  ui.run();
  return 0;
}
