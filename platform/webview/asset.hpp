#pragma once
// One file of the page that the program carries inside itself.
#include <span>
#include <string_view>

namespace morvane::webview {

struct Asset {
  std::string_view path;          // request path, e.g. "/index.html"
  std::string_view content_type;  // e.g. "text/html"
  std::string_view brotli;        // the file's bytes, Brotli-compressed
};

using AssetTable = std::span<const Asset>;

}  // namespace morvane::webview
