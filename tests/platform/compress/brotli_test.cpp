// The Brotli decoder of the embedded assets, against the reference encoder.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/compress/brotli.hpp"

namespace morvane::compress {
namespace {

// size goes in as the buffer's capacity and comes back as the compressed length, so the resize
// trims the buffer to the stream.
std::string encode(const std::string& in, int quality = 11) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t n) {
  // A fixed seed gives the same bytes on every run, and these bytes hardly compress, so they
  // exercise the decoder's uncompressed and near-uncompressed paths.
  std::mt19937 rng(12345);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Brotli, RoundTripsTextBinaryAndEmpty) {
  std::string page;
  for (int i = 0; i < 20000; ++i) page += "<div class=\"row\">" + std::to_string(i) + "</div>\n";
  for (const std::string& original :
       {std::string("x"), page, random_bytes(100000), std::string()}) {
    auto decoded = brotli_decompress(encode(original));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, original);
  }
}

TEST(Brotli, RejectsBrokenStreams) {
  const std::string good = encode(random_bytes(5000));
  // Each broken stream must fail with an error that starts with its prefix: cutting the last 10
  // bytes and the empty input are truncated, while text after a complete stream is trailing bytes.
  const std::pair<std::string, const char*> cases[] = {
      {good.substr(0, good.size() - 10), "brotli: truncated stream"},
      {good + "tail", "brotli: trailing bytes after stream"},
      {std::string(), "brotli: truncated stream"},
      {std::string("\xff\xff\xff\xff", 4), "brotli: corrupt stream"},
  };
  for (const auto& [bad, why] : cases) {
    auto decoded = brotli_decompress(bad);
    ASSERT_FALSE(decoded.has_value()) << why;
    EXPECT_TRUE(decoded.error().starts_with(why)) << decoded.error();
  }
}

TEST(Brotli, StopsAtTheOutputBound) {
  const std::string zeros(1 << 20, '\0');
  // 1 MiB of zeros encodes to a tiny stream, so a 1000-byte bound must stop decoding before the
  // data is expanded; a bound equal to the exact size succeeds, which shows the bound is
  // inclusive.
  auto decoded = brotli_decompress(encode(zeros), 1000);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "brotli: output too large");
  EXPECT_TRUE(brotli_decompress(encode(zeros), zeros.size()).has_value());
}

}  // namespace
}  // namespace morvane::compress
