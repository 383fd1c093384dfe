// bzip2_decompress_exact against libbz2's one-shot BZ2_bzBuffToBuffDecompress.
// The input is the announced size (4 bytes, little-endian, as an A2S reply
// carries it) followed by the compressed stream.
#include <bzlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/compress/bzip2.hpp"
#include "query/a2s_client.hpp"
#include "query/byte_reader.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t announced = query::load_u32_le(data);
  if (announced > query::MAX_DECOMPRESSED_SIZE) return 0;  // refused before decoding
  const auto stream = fuzz::as_bytes(data + 4, size - 4);

  std::vector<std::uint8_t> out(announced);
  const auto ours = compress::bzip2_decompress_exact(stream, out);
  if (announced == 0) {
    fuzz::check(ours.has_value(), "an empty output must succeed without reading");
    return 0;
  }

  // The reference: one call over all of the input into a buffer of the
  // announced size. BZ_OK means the stream ended within the buffer,
  // BZ_OUTBUFF_FULL that the buffer filled before the stream ended.
  std::vector<char> ref(announced);
  unsigned ref_len = announced;
  std::vector<char> in(stream.begin(), stream.end());
  const int rc = BZ2_bzBuffToBuffDecompress(ref.data(), &ref_len, in.empty() ? nullptr : in.data(),
                                            static_cast<unsigned>(in.size()), 0, 0);
  const bool ref_full = (rc == BZ_OK && ref_len == announced) || rc == BZ_OUTBUFF_FULL;
  // A data error that libbz2 reports in the call that fills the buffer (a bad
  // block or stream CRC) must fail ours too.
  if (ours && !ref_full) {
    fuzz::finding(
        "bzip2: accepted a stream that libbz2 rejects or that ends early",
        "libbz2 rc " + std::to_string(rc) + ", announced " + std::to_string(announced) + " bytes");
  }
  if (!ours && ref_full) {
    fuzz::finding("bzip2: rejected a stream that libbz2 decodes to the announced size",
                  ours.error().message);
  }
  if (ours) {
    fuzz::check(std::memcmp(out.data(), ref.data(), announced) == 0,
                "bzip2: output differs from libbz2's");
  }
  return 0;
}
