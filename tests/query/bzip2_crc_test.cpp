#include <gtest/gtest.h>

#include <string_view>

#include "platform/compress/bzip2.hpp"
#include "query/crc32.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane;

namespace {
using Bytes = std::vector<std::uint8_t>;
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
}  // namespace

TEST(Crc32, KnownValuesAndAgreementWithBitwiseForm) {
  EXPECT_EQ(query::crc32({}), 0u);
  const std::string_view check = "123456789";
  EXPECT_EQ(
      query::crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
      0xCBF43926u);
  Bytes all(1000);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  EXPECT_EQ(query::crc32(all), support::reference_crc32(all));
}

TEST(Bzip2, DecompressesExactlyTheRequestedSize) {
  Bytes plain(5000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i % 251);
  const Bytes packed = support::bzip2_compress(plain);

  Bytes out(plain.size());
  ASSERT_TRUE(compress::bzip2_decompress_exact(packed, out));
  EXPECT_EQ(out, plain);

  // A shorter output is filled and the rest of the stream is never needed.
  Bytes head(100);
  ASSERT_TRUE(compress::bzip2_decompress_exact(std::span(packed).first(packed.size() - 10), head));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), plain.begin()));

  Bytes nothing;
  EXPECT_TRUE(compress::bzip2_decompress_exact(Bytes{1, 2, 3}, nothing));  // input never read
}

TEST(Bzip2, FailsOnShortStreamsCutInputAndForeignData) {
  Bytes plain(5000, 'x');
  const Bytes packed = support::bzip2_compress(plain);
  Bytes more(plain.size() + 1);
  EXPECT_FALSE(compress::bzip2_decompress_exact(packed, more));  // stream ends early
  Bytes out(plain.size());
  EXPECT_FALSE(compress::bzip2_decompress_exact(std::span(packed).first(packed.size() / 2), out));
  Bytes bad_magic = packed;
  bad_magic[0] = 'X';
  EXPECT_FALSE(compress::bzip2_decompress_exact(bad_magic, out));
  EXPECT_FALSE(compress::bzip2_decompress_exact(bytes_of("not bzip2 at all"), out));
}
