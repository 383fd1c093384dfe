#include "platform/compress/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace morvane::compress {
namespace {

constexpr std::size_t kInputChunk = 32 * 1024;
constexpr std::size_t kFirstOutput = 64 * 1024;

// Owns one inflate stream for the length of a call.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }

  bool init() {
    // 16 + MAX_WBITS: gzip wrapper only; zlib checks the header, the CRC-32
    // and the length in the trailer.
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    return ready_;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

std::string zlib_message(const z_stream& s, const char* fallback) {
  return s.msg != nullptr ? std::string(s.msg) : std::string(fallback);
}

// The trailer of a single-member body holds the decompressed length (mod
// 2^32); taken as a hint, it lets the output be allocated once. The hint is
// capped by deflate's largest possible ratio so that a forged trailer cannot
// make a small body allocate much.
std::size_t first_capacity(std::string_view data, std::size_t max_output) {
  std::size_t hint = 0;
  if (data.size() >= 18) {
    const auto* t = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
    hint = std::uint32_t{t[0]} | std::uint32_t{t[1]} << 8 | std::uint32_t{t[2]} << 16 |
           std::uint32_t{t[3]} << 24;
  }
  const std::size_t plausible = data.size() * 1032;
  std::size_t want = hint != 0 && hint <= plausible ? hint : data.size() * 4;
  want = std::max(want, kFirstOutput);
  return std::min(want, max_output);
}

// Sets the size of `out` to `size` with `spare` bytes of capacity past it.
// The bytes beyond the old size are left as they are, not zero-filled: the
// inflater writes them.
void grow(std::string& out, std::size_t size, std::size_t spare) {
  out.reserve(size + spare);
  out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

}  // namespace

std::expected<std::string, std::string> gunzip(std::string_view data, std::size_t max_output,
                                               std::size_t spare_capacity) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b) {
    return std::unexpected(std::string("gzip: not gzip data (bad magic bytes)"));
  }
  Inflater inflater;
  if (!inflater.init()) return std::unexpected(std::string("gzip: cannot initialise the decoder"));
  z_stream& s = inflater.stream();

  std::string out;
  grow(out, first_capacity(data, max_output), spare_capacity);
  std::size_t produced = 0;
  std::size_t consumed = 0;

  const auto truncated = [] {
    return std::unexpected(std::string("gzip: unexpected end of data (truncated stream)"));
  };
  const auto corrupt = [&s] {
    return std::unexpected("gzip: corrupt data: " + zlib_message(s, "data error"));
  };

  for (;;) {
    if (s.avail_in == 0 && consumed < data.size()) {
      const std::size_t n = std::min(kInputChunk, data.size() - consumed);
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      s.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    const bool input_left = s.avail_in != 0 || consumed < data.size();

    if (produced == out.size()) {
      // The buffer is full. Inflate into one spare byte: the stream may just
      // have its trailer left, in which case the buffer is already exact.
      unsigned char probe = 0;
      s.next_out = &probe;
      s.avail_out = 1;
      const uInt before_in = s.avail_in;
      const int rc = inflate(&s, Z_NO_FLUSH);
      if (rc == Z_DATA_ERROR) return corrupt();
      if (rc == Z_MEM_ERROR) return std::unexpected(std::string("gzip: out of memory"));
      if (s.avail_out == 0) {
        if (out.size() >= max_output) {
          return std::unexpected("gzip: decompressed data exceeds the limit of " +
                                 std::to_string(max_output) + " bytes");
        }
        grow(out, std::min(max_output, out.size() * 2), spare_capacity);
        out[produced++] = static_cast<char>(probe);
      }
      if (rc == Z_STREAM_END) break;
      if (s.avail_out == 1 && s.avail_in == before_in && !input_left) return truncated();
      continue;
    }

    s.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    s.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
    const uInt before_out = s.avail_out;
    const uInt before_in = s.avail_in;
    const int rc = inflate(&s, Z_NO_FLUSH);
    produced += before_out - s.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_DATA_ERROR) return corrupt();
    if (rc == Z_MEM_ERROR) return std::unexpected(std::string("gzip: out of memory"));
    if (rc == Z_NEED_DICT) return std::unexpected(std::string("gzip: corrupt data: dictionary needed"));
    const bool progressed = s.avail_out != before_out || s.avail_in != before_in;
    if (!progressed && s.avail_in == 0 && consumed == data.size()) return truncated();
  }
  out.resize(produced);
  return out;
}

}  // namespace morvane::compress
