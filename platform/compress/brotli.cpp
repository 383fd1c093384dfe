/*
 * Decodes one whole Brotli stream into a string through a 16 KiB buffer, one decoder state per
 * call, appending each step's output until the decoder reports success. Leftover input, a stream
 * that needs more input, a corrupt stream and output past max_output are all errors.
 */
#include "platform/compress/brotli.hpp"

#include <brotli/decode.h>

#include <memory>

namespace morvane::compress {

std::expected<std::string, std::string> brotli_decompress(std::string_view data,
                                                          std::size_t max_output) {
  // The unique_ptr frees the decoder state on every return, including the early error returns
  // inside the loop.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected(std::string("brotli: out of memory"));

  std::string out;
  auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t avail_in = data.size();
  char chunk[16384];
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(chunk);
    std::size_t avail_out = sizeof chunk;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    const std::size_t produced = sizeof chunk - avail_out;
    // Checked before appending, so out never grows past max_output: with 20000, a second full
    // chunk (16384 + 16384) fails.
    if (out.size() + produced > max_output)
      return std::unexpected(std::string("brotli: output too large"));
    out.append(chunk, produced);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0)
          return std::unexpected(std::string("brotli: trailing bytes after stream"));
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All of the stream is passed at once, so wanting more input means it was cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected(std::string("brotli: truncated stream"));
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(std::string("brotli: corrupt stream: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace morvane::compress
