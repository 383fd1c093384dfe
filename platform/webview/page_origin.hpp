#pragma once
// Which addresses belong to the program's own page. The page is served at
// <scheme>://app/ (see EngineOptions::scheme); nothing else may be shown in
// the web view or speak to the program.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::webview {

// The host of the program's own page under its scheme.
inline constexpr std::string_view kPageHost = "app";

// The address of `path` (starting with '/') on the program's own page.
inline std::string page_address(std::string_view scheme, std::string_view path) {
  std::string out(scheme);
  out += "://";
  out += kPageHost;
  out += path;
  return out;
}

// True when `uri` is a document of the program's own page: scheme `scheme`
// and host kPageHost, compared without regard to case, with any path.
bool is_own_page(std::string_view uri, std::string_view scheme);

// True when `to` names the document `from` with another fragment: following
// it scrolls or updates the page's state without loading a new document.
bool is_fragment_step(std::string_view from, std::string_view to);

// The longest origin_of names, in bytes, before it is cut with "…".
inline constexpr std::size_t kMaxShownOrigin = 64;

// "scheme://host[:port]" of `uri`, or the scheme alone when it has no host
// ("file://", "about:", "data:"), for naming a refused address in the log:
// no credentials, path, query or fragment, characters that would not show
// escaped (text::debug_escaped), cut after kMaxShownOrigin bytes.
std::string origin_of(std::string_view uri);

}  // namespace morvane::webview
