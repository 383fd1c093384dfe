// decode_directory over a directory text that the target gzips first (an
// input that already is a gzip body, magic 1f 8b, is used as it is); an
// accepted directory is compared record by record with Boost.JSON's reading,
// and each record goes through the writer and back; a refused one is refused
// at the place of its first fault (fault_place.hpp).
#include <zlib.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/compress/gzip.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "service/servers/directory.hpp"
#include "tests/fuzz/boost_json_reference.hpp"
#include "tests/fuzz/fault_place.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

std::string gzip(std::string_view text) {
  z_stream s{};
  if (deflateInit2(&s, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fuzz::finding("zlib: deflateInit2 failed");
  }
  std::string out(deflateBound(&s, text.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) fuzz::finding("zlib: deflate did not finish");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

bool finite_floats(const query::Server& s) {
  const auto finite = [](const std::optional<float>& f) { return !f || std::isfinite(*f); };
  return std::isfinite(s.day_factor) && std::isfinite(s.night_factor) && finite(s.day_length) &&
         finite(s.night_length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const bool gzipped = input.starts_with("\x1f\x8b");
  const auto decoded = service::decode_directory(gzipped ? std::string(input) : gzip(input));
  if (!decoded) {
    // Errors past the gzip layer come from the reader and reach the log; the
    // reader's are placed at the first fault of the text it read.
    if (decoded.error().starts_with("gzip:")) return 0;
    fuzz::check_log_safe(decoded.error(), text::is_valid_utf8);
    if (decoded.error().starts_with("directory text exceeds")) return 0;
    std::string bytes(input);
    if (gzipped) {
      auto inflated = compress::gunzip(input, service::DIRECTORY_MAX_TEXT);
      fuzz::check(inflated.has_value(), "a gzip body that the directory read does not inflate");
      bytes = std::move(*inflated);
    }
    fuzz::check_fault_place(text::utf8_lossy(bytes), decoded.error());
    return 0;
  }
  fuzz::check(text::is_valid_utf8(decoded->text), "the directory text is not UTF-8");

  std::string_view text = decoded->text;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool refused_number = false;
  const auto reference = fuzz::boost_parse(text, refused_number);
  if (!reference) {
    if (refused_number) return 0;
    fuzz::finding("decode_directory accepted a text that Boost.JSON rejects",
                  fuzz::hex_prefix(text));
  }
  fuzz::check(reference->is_object(),
              "decode_directory accepted a directory that is not an object");
  const auto& object = reference->get_object();

  std::map<std::string_view, int> seen;
  for (const auto& [key, record] : decoded->records) ++seen[key];
  fuzz::check(object.size() == seen.size(),
              "the directory's member names differ from Boost.JSON's");
  for (const auto& [key, record] : decoded->records) {
    const boost::json::value* v = object.if_contains(key);
    fuzz::check(v != nullptr, "a member name is missing from Boost.JSON's reading", key);
    // Of a repeated name Boost.JSON keeps the last one only.
    if (seen[key] == 1) {
      fuzz::check(fuzz::same_value(v, record), "a Server record differs from Boost.JSON's reading",
                  key);
    }
    if (finite_floats(record)) {
      const std::string written = json::to_json(record);
      auto back = json::from_json<query::Server>(written);
      fuzz::check(back.has_value(), "a decoded Server record does not read back", written);
      fuzz::check(*back == record, "a Server record changed on its way through the writer",
                  written);
    }
  }
  return 0;
}
