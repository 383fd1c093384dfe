#pragma once
// What the engine probes share: their pages are served Brotli-compressed, as
// the program serves its own, and each finding is one flushed line on
// standard output, which the test scripts read as it comes.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace morvane::window_probe {

inline std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

inline void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace morvane::window_probe
