/*
 * Splits an address by hand into its scheme and the authority after "//". That split decides three
 * things: whether an address is the program's own page, whether a navigation only changes the
 * fragment, and what origin to name in the log. Only the first colon and a following "//" are
 * looked at, so addresses without an authority ("about:blank", "data:...") never match the own
 * page.
 */
#include "platform/webview/page_origin.hpp"

#include <algorithm>
#include <cctype>

#include "platform/text/debug_quote.hpp"

namespace morvane::webview {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

struct Parts {
  std::string_view scheme;
  std::string_view authority;  // empty when the address has none
  bool has_authority = false;
};

Parts split(std::string_view uri) {
  Parts p;
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return p;
  p.scheme = uri.substr(0, colon);
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return p;
  rest.remove_prefix(2);
  p.has_authority = true;
  p.authority = rest.substr(0, rest.find_first_of("/?#"));
  return p;
}

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

}  // namespace

// The whole authority must equal kPageHost, so "app:8080" or "user@app" is not the own page.
bool is_own_page(std::string_view uri, std::string_view scheme) {
  const Parts p = split(uri);
  return !scheme.empty() && p.has_authority && equal_ignoring_case(p.scheme, scheme) &&
         equal_ignoring_case(p.authority, kPageHost);
}

// The two addresses must match exactly up to their first '#', including case.
bool is_fragment_step(std::string_view from, std::string_view to) {
  return to.find('#') != std::string_view::npos && !from.empty() &&
         without_fragment(from) == without_fragment(to);
}

std::string origin_of(std::string_view uri) {
  const Parts p = split(uri);
  if (p.scheme.empty()) return "(no address)";
  std::string out(p.scheme);
  if (!p.has_authority) return text::debug_escaped(out + ":", kMaxShownOrigin);
  out += "://";
  // Credentials are never written to the log.
  std::string_view host = p.authority;
  // Everything up to the last '@' goes, so a password that itself holds '@' is dropped too. A port
  // is kept.
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  out += host;
  return text::debug_escaped(out, kMaxShownOrigin);
}

}  // namespace morvane::webview
