#pragma once
// Turning an HTTP body into UTF-8 text by the charset of its Content-Type.
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/encoding_labels.hpp"

namespace morvane::text {

// The value of the "charset" parameter of a Content-Type value, when the value
// parses as a media type (the WHATWG MIME type parser) and has that parameter.
std::optional<std::string> charset_parameter(std::string_view content_type);

// The encoding that a Content-Type names; UTF-8 when the value is missing or
// not a media type, has no charset, or names a label the standard lacks.
Encoding encoding_of_content_type(std::string_view content_type);

// Decodes `bytes` as `encoding` (no byte-order mark handling); every
// malformed or unmapped sequence becomes U+FFFD. Never fails.
std::string decode_as(std::string_view bytes, Encoding encoding);

// Decodes a body: a byte-order mark (UTF-8, UTF-16BE, UTF-16LE) at the start
// overrides `fallback` and is removed; otherwise the bytes are decoded as
// `fallback`.
std::string decode_with_bom(std::string_view bytes, Encoding fallback);

// decode_with_bom with the encoding that `content_type` names.
std::string decode_body(std::string_view bytes, std::string_view content_type);

}  // namespace morvane::text
