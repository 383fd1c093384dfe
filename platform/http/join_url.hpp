#pragma once
// Building a request address from a base address and a path.
#include <string>
#include <string_view>

namespace morvane::http {

// `base_url` without its trailing slashes, followed by `path` (which starts
// with a slash): "http://h:1/" and "/v1/mods" give "http://h:1/v1/mods".
std::string join_url(std::string_view base_url, std::string_view path);

}  // namespace morvane::http
