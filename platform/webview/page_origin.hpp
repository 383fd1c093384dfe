#pragma once
// Which addresses belong to the program's own page. The page is served at
// <scheme>://app/ (see EngineOptions::scheme); nothing else may be shown in
// the web view or speak to the program.
#include <string>
#include <string_view>

namespace morvane::webview {

// True when `uri` is a document of the program's own page: scheme `scheme`
// and host "app", compared without regard to case, with any path.
bool is_own_page(std::string_view uri, std::string_view scheme);

// True when `to` names the document `from` with another fragment: following
// it scrolls or updates the page's state without loading a new document.
bool is_fragment_step(std::string_view from, std::string_view to);

// "scheme://host[:port]" of `uri`, or the scheme alone when it has no host
// ("file://", "about:"), for naming a refused sender in the log.
std::string origin_of(std::string_view uri);

}  // namespace morvane::webview
