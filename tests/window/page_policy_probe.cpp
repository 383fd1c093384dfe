// The program's Content-Security-Policy in the real web-view engine. A page of
// the test's own, under the policy of the program's page (the policy element
// of the embedded index.html, as the program serves it), asks a loopback
// listener for something in every way a page can: a stylesheet link, a CSS
// @import, a web font, an image (over http and https), a style element and a
// style attribute naming an image, a script, an inline script, a frame, an
// object, fetch, XMLHttpRequest, a WebSocket, a form and eval; and it puts the
// program's own page into a frame. Its own stylesheet and a fetch of its own
// scheme must still work.
//
// Each request the policy blocks is printed as "PAGE_LOAD blocked DIRECTIVE
// PATH"; each other message of the page as "PAGE_LOAD MESSAGE", each note
// of the engine as "note: TEXT". When every try has been blocked, or after
// 45 s with the tries that were not, the page says "done ..." and the probe
// prints "finished" and exits 0.
//
//   page_policy_probe PORT
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/compress/brotli.hpp"
#include "platform/webview/webview.hpp"
#include "shell/embedded_assets.hpp"
#include "tests/window/probe_page.hpp"

namespace wv = morvane::webview;

namespace {

using morvane::window_probe::brotli;
using morvane::window_probe::say;

// PORT is the listener's port; POLICY the program's policy element.
constexpr std::string_view kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8">
POLICY
<script src="/probe.js"></script>
<link rel="stylesheet" href="/probe.css">
<link rel="stylesheet" href="http://127.0.0.1:PORT/link.css">
<script src="http://127.0.0.1:PORT/script.js"></script>
<script>window.webkit.messageHandlers.probe.postMessage('inline script ran');</script>
<style>body { background-image: url(http://127.0.0.1:PORT/style-element.png); }</style>
</head><body>
<div class="font" style="background-image: url(http://127.0.0.1:PORT/style-attribute.png)">text</div>
<img src="http://127.0.0.1:PORT/image.png">
<img src="https://127.0.0.1:PORT/tls.png">
<iframe src="http://127.0.0.1:PORT/frame.html"></iframe>
<iframe src="morvane://app/index.html#framed"></iframe>
<object data="http://127.0.0.1:PORT/object"></object>
<form id="form" action="http://127.0.0.1:PORT/form" method="post"></form>
</body></html>
)html";

constexpr std::string_view kStyle = R"css(@import url("http://127.0.0.1:PORT/import.css");
@font-face { font-family: probe; src: url("http://127.0.0.1:PORT/font.woff2"); }
.font { font-family: probe; }
body { background-color: rgb(1, 2, 3); }
)css";

constexpr std::string_view kScript = R"js(
const post = (m) => window.webkit.messageHandlers.probe.postMessage(String(m));
if (window !== window.top) {
  post('framed at ' + location.href);
  throw new Error('framed');
}
const loopback = 'http://127.0.0.1:PORT';
// Each try, by the directive that blocks it and the path it asks ("inline" for
// an element or attribute that is refused whole, "eval"). WebKit names only the
// origin ("/") of a frame or object of another origin.
const expected = new Set(['style-src-elem /link.css', 'style-src-elem /import.css',
  'font-src /font.woff2', 'script-src-elem /script.js', 'script-src-elem inline',
  'style-src-elem inline', 'style-src-attr inline', 'img-src /image.png', 'img-src /tls.png',
  'frame-src /', 'frame-src /index.html', 'object-src /', 'connect-src /fetch',
  'connect-src /xhr', 'connect-src /socket', 'form-action /form', 'script-src eval']);
const blocked = new Set();
let finished = false;
const finish = (why) => {
  if (finished) return;
  finished = true;
  const missing = [...expected].filter((e) => !blocked.has(e));
  post('done ' + why + (missing.length ? ', not blocked: ' + missing.join(' ') : ''));
};
document.addEventListener('securitypolicyviolation', (e) => {
  let what = e.blockedURI;
  try { what = new URL(e.blockedURI).pathname; } catch (_) {}
  post('blocked ' + e.effectiveDirective + ' ' + what);
  blocked.add(e.effectiveDirective + ' ' + what);
  if ([...expected].every((e) => blocked.has(e))) finish('all blocked');
});
setTimeout(() => finish('after 45 s'), 45000);
window.addEventListener('load', async () => {
  post('own stylesheet ' + (getComputedStyle(document.body).backgroundColor === 'rgb(1, 2, 3)' ?
    'applied' : 'missing'));
  const own = await fetch('/probe.css').then((r) => (r.ok ? 'read' : 'status ' + r.status),
    (e) => 'failed ' + e);
  post('own fetch ' + own);
  fetch(loopback + '/fetch').then(() => post('fetch answered'), () => {});
  const xhr = new XMLHttpRequest();
  xhr.open('GET', loopback + '/xhr');
  try { xhr.send(); } catch (_) {}
  try { new WebSocket('ws://127.0.0.1:PORT/socket'); } catch (_) {}
  try { document.getElementById('form').submit(); } catch (_) {}
  try { eval('post("eval ran")'); } catch (_) {}
});
)js";

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
    out.replace(at, from.size(), to);
  return out;
}

// The policy element of the program's embedded index.html, or nothing.
std::string program_policy() {
  const auto assets = morvane::shell::embedded_assets();
  const auto index = std::find_if(assets.begin(), assets.end(),
                                  [](const wv::Asset& a) { return a.path == "/index.html"; });
  if (index == assets.end()) return {};
  const auto html = morvane::compress::brotli_decompress(index->brotli);
  if (!html) return {};
  const auto name = html->find("http-equiv=\"Content-Security-Policy\"");
  if (name == std::string::npos) return {};
  const auto start = html->rfind("<meta", name);
  const auto end = html->find('>', name);
  if (start == std::string::npos || end == std::string::npos) return {};
  return html->substr(start, end + 1 - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_policy_probe PORT\n");
    return 2;
  }
  const std::string port = argv[1];
  const std::string policy = program_policy();
  if (policy.empty()) {
    std::fprintf(stderr, "the program's index.html has no Content-Security-Policy element\n");
    return 1;
  }
  say("policy " + policy);
  static const std::string page = brotli(replaced(replaced(kPage, "POLICY", policy), "PORT", port));
  static const std::string style = brotli(replaced(kStyle, "PORT", port));
  static const std::string script = brotli(replaced(kScript, "PORT", port));
  static const wv::Asset assets[] = {{"/index.html", "text/html", page},
                                     {"/probe.css", "text/css", style},
                                     {"/probe.js", "text/javascript", script}};
  const std::string data = "/tmp/morvane-policy-probe-" + port;

  wv::EngineOptions options;
  options.data_dir = data + "/data";
  options.cache_dir = data + "/cache";
  options.scheme = "morvane";
  options.assets = assets;
  options.message_handler = "probe";
  options.debug_note = [](std::string note) { say("note: " + note); };
  auto engine = wv::Engine::create(std::move(options));
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().message.c_str());
    return 1;
  }

  wv::WindowOptions window_options;
  window_options.label = "probe";
  window_options.title = "page policy probe";
  window_options.width = 400;
  window_options.height = 300;
  window_options.visible = false;
  auto window = (*engine)->create_window(
      std::move(window_options),
      [](const std::shared_ptr<wv::Window>&, wv::PageLoad page, std::string message) {
        say(std::to_string(page) + " " + message);
        if (message.starts_with("done")) {
          say("finished");
          wv::exit_now(0);
        }
      });
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().message.c_str());
    return 1;
  }
  (*engine)->run();
  return 0;
}
