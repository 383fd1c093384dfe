#pragma once
// The WebKitGTK hooks that keep a web view on its one page and away from the
// browser's defaults: drops of files and links, the context menu, new web
// views and downloads. Navigation itself is decided by the window, which
// knows its page (gtk_engine.cpp).
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace morvane::webview {

using DebugNote = std::function<void(std::string)>;

// Connects the hooks to `view`. `note` is told of each refused drop and trimmed menu and must
// outlive the view.
void guard_web_view(WebKitWebView* view, const DebugNote* note);

// Downloads are never started: a response the view cannot show is refused
// by the window's policy, and anything that still becomes a download is
// cancelled here.
void refuse_downloads(WebKitWebContext* context);

}  // namespace morvane::webview
