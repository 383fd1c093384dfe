#include "platform/compress/gzip.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/os/huge_pages.hpp"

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

// Allocated at once from the announced size, capped by deflate's largest
// possible ratio so that a forged trailer cannot make a small body allocate
// much.
std::size_t first_capacity(std::string_view data, std::size_t max_output) {
  const std::size_t hint = gzip_announced_size(data);
  std::size_t want = hint != 0 ? hint : data.size() * 4;
  want = std::max(want, kFirstOutput);
  return std::min(want, max_output);
}

// Sets the size of `out` to `size` with `spare` bytes of capacity past it.
// The bytes beyond the old size are left as they are, not zero-filled: the
// inflater writes them.
void grow(std::string& out, std::size_t size, std::size_t spare) {
  out.reserve(size + spare);
  os::advise_huge_pages(out.data(), size);
  out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

// Inflates the whole body at once into a buffer of the announced size, with
// libdeflate (about twice zlib's speed on a directory). This is only the
// fast way for the usual body, one member whose trailer is right: whatever
// it declines (no size announced, a header CRC, which libdeflate skips
// without checking, a member larger than announced, any corrupt data) is
// decoded again by the streaming zlib path, which alone words the errors.
// libdeflate checks the trailer's CRC-32 and length itself.
std::optional<std::string> whole_buffer_gunzip(std::string_view data, std::size_t max_output,
                                               std::size_t spare) {
  constexpr unsigned char kHeaderCrcFlag = 0x02;
  if (data.size() < 4 || (static_cast<unsigned char>(data[3]) & kHeaderCrcFlag) != 0)
    return std::nullopt;
  const std::size_t announced = gzip_announced_size(data);
  if (announced == 0 || announced > max_output) return std::nullopt;

  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  // One per thread: it holds 32 KB of tables and no state between calls.
  thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;

  std::string out;
  grow(out, announced, spare);
  std::size_t produced = 0;
  const libdeflate_result rc = libdeflate_gzip_decompress_ex(
      decompressor.get(), data.data(), data.size(), out.data(), out.size(), nullptr, &produced);
  if (rc != LIBDEFLATE_SUCCESS) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace

std::size_t gzip_announced_size(std::string_view data) {
  if (data.size() < 18) return 0;
  const auto* t = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
  const std::size_t hint = std::uint32_t{t[0]} | std::uint32_t{t[1]} << 8 |
                           std::uint32_t{t[2]} << 16 | std::uint32_t{t[3]} << 24;
  return hint <= data.size() * 1032 ? hint : 0;
}

std::expected<std::string, std::string> gunzip(std::string_view data, std::size_t max_output,
                                               std::size_t spare_capacity) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b) {
    return std::unexpected(std::string("gzip: not gzip data (bad magic bytes)"));
  }
  if (auto whole = whole_buffer_gunzip(data, max_output, spare_capacity)) return std::move(*whole);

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
    if (rc == Z_NEED_DICT)
      return std::unexpected(std::string("gzip: corrupt data: dictionary needed"));
    const bool progressed = s.avail_out != before_out || s.avail_in != before_in;
    if (!progressed && s.avail_in == 0 && consumed == data.size()) return truncated();
  }
  out.resize(produced);
  return out;
}

}  // namespace morvane::compress
