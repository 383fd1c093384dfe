/*
 * Compresses data into one gzip member in a single deflate call, throwing std::runtime_error when
 * zlib cannot start or finish.
 */
#include "tools/directory-server/gzip_encode.hpp"

#include <zlib.h>

#include <stdexcept>

namespace morvane::tools {

std::string gzip_encode(std::string_view data, int level) {
  z_stream s{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (deflateInit2(&s, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound plus 32 bytes of headroom sizes the output so one Z_FINISH call can end the
  // stream.
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  // deflateEnd runs before the throw, so the stream is released either way.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

}  // namespace morvane::tools
