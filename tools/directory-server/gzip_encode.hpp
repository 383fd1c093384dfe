#pragma once
// gzip encoding (one member, RFC 1952) for the served directory and for tests.
#include <string>
#include <string_view>

namespace morvane::tools {

std::string gzip_encode(std::string_view data, int level = 6);

}  // namespace morvane::tools
