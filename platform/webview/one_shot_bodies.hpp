#pragma once
// Bodies that one page load of a window fetches once from the program's own
// scheme: each under a path of its own that cannot be guessed, released when
// it is fetched, and all dropped unfetched when the window's next document
// is committed. A large answer travels this way instead of inside a script.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::webview {

// A body to be fetched, with its content type (e.g. "application/json").
struct OfferedBody {
  std::string bytes;
  std::string content_type;
};

class OneShotBodies {
 public:
  // Paths of one-shot bodies start with this; no asset is served under it.
  static constexpr std::string_view kPrefix = "/.once/";

  // The request header, and its value, with which the page's transport asks
  // for a body. Markup (an image, a stylesheet, a frame) cannot set request
  // headers, so a body is never handed to an element that names its address.
  static constexpr std::string_view kFetchHeader = "X-Morvane-Fetch";
  static constexpr std::string_view kFetchHeaderValue = "transport";

  static bool is_one_shot_path(std::string_view path) { return path.starts_with(kPrefix); }

  // Keeps `body` and returns its new path (kPrefix and 32 random hex digits).
  std::string keep(OfferedBody body);
  // The body kept at `path`, which is no longer kept; none when the path was
  // never handed out, its body was taken already, or it was dropped.
  std::optional<OfferedBody> take(std::string_view path);
  // Releases every body not yet taken.
  void drop_all() { bodies_.clear(); }
  std::size_t size() const { return bodies_.size(); }

 private:
  std::map<std::string, OfferedBody, std::less<>> bodies_;
};

}  // namespace morvane::webview
