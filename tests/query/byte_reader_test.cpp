#include <gtest/gtest.h>

#include "query/byte_reader.hpp"
#include "query/bytes.hpp"

using namespace morvane::query;

TEST(ByteReader, FixedWidthFieldsAreLittleEndianAndFailAtTheEnd) {
  const Bytes data{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x08, 0x07,
                   0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB};
  ByteReader r(data);
  EXPECT_EQ(*read_u8(r), 0x01);
  EXPECT_EQ(*read_u16_le(r), 0x1234);
  EXPECT_EQ(*read_u32_le(r), 0x12345678u);
  EXPECT_EQ(*read_u64_le(r), 0x0102030405060708ull);
  // Two bytes left: an 8-byte read fails and moves to the end.
  auto cut = read_u64_le(r);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), A2SError::unexpected_eof());
  EXPECT_TRUE(r.at_end());
  EXPECT_FALSE(read_u8(r));
}

TEST(ByteReader, CStringsStopAtZeroOrTheEndAndReplaceBadUtf8) {
  const Bytes data{'a', 'b', 0, 0, 'x', 0xFF, 0xFF, 'y', 0, 'z', 'z'};
  ByteReader r(data);
  EXPECT_EQ(read_cstring(r), "ab");
  EXPECT_EQ(read_cstring(r), "");
  EXPECT_EQ(read_cstring(r), "x\uFFFD\uFFFDy");  // two stray bytes, two replacements
  EXPECT_EQ(read_cstring(r), "zz");              // runs to the end
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(read_cstring(r), "");
  EXPECT_EQ(r.position(), data.size());
}
