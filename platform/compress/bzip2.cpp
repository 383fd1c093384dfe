#include "platform/compress/bzip2.hpp"

#include <bzlib.h>

#include <climits>

namespace morvane::compress {
namespace {

const char* bz_error_text(int rc) {
  switch (rc) {
    case BZ_PARAM_ERROR:
      return "bzip2: invalid parameter";
    case BZ_MEM_ERROR:
      return "bzip2: out of memory";
    case BZ_DATA_ERROR:
      return "bzip2: data integrity error in the compressed stream";
    case BZ_DATA_ERROR_MAGIC:
      return "bzip2: the data is not a bzip2 stream";
    case BZ_CONFIG_ERROR:
      return "bzip2: library misconfigured";
    default:
      return "bzip2: decompression failed";
  }
}

// Owns one decompression stream for the duration of a call.
class Decoder {
 public:
  Decoder() = default;
  ~Decoder() {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  int start() {
    int rc = BZ2_bzDecompressInit(&stream_, 0, 0);
    started_ = rc == BZ_OK;
    return rc;
  }
  bz_stream& stream() { return stream_; }

 private:
  bz_stream stream_{};
  bool started_ = false;
};

}  // namespace

std::expected<void, Bzip2Error> bzip2_decompress_exact(std::span<const std::uint8_t> in,
                                                       std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  // libbz2 counts in unsigned int; A2S replies are far below that.
  if (in.size() > UINT_MAX || out.size() > UINT_MAX) {
    return std::unexpected(Bzip2Error{"bzip2: buffer too large"});
  }
  Decoder dec;
  if (int rc = dec.start(); rc != BZ_OK) return std::unexpected(Bzip2Error{bz_error_text(rc)});
  bz_stream& s = dec.stream();
  // libbz2 does not write through next_in.
  s.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  s.avail_in = static_cast<unsigned>(in.size());
  s.next_out = reinterpret_cast<char*>(out.data());
  s.avail_out = static_cast<unsigned>(out.size());
  for (;;) {
    const unsigned in_before = s.avail_in;
    const unsigned out_before = s.avail_out;
    const int rc = BZ2_bzDecompress(&s);
    // The return code comes first: a bad block or stream CRC is reported by
    // the same call that writes the last byte.
    if (rc != BZ_OK && rc != BZ_STREAM_END) return std::unexpected(Bzip2Error{bz_error_text(rc)});
    if (s.avail_out == 0) return {};
    if (rc == BZ_STREAM_END) {
      return std::unexpected(Bzip2Error{"bzip2: stream ended before the announced size"});
    }
    if (s.avail_in == 0 || (s.avail_in == in_before && s.avail_out == out_before)) {
      return std::unexpected(Bzip2Error{"bzip2: compressed data ended before the announced size"});
    }
  }
}

}  // namespace morvane::compress
