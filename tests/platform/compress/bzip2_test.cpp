#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compress/bzip2.hpp"

using morvane::compress::bzip2_decompress_exact;

namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// bzip2 of "hello, hello, hello" (19 bytes); byte 13 is the last byte of the
// block CRC, byte 43 the last byte of the stream CRC.
constexpr std::string_view kHello =
    "425a68393141592653599c453ed3000003910040040244a00021223030065227e454585dc914e142427114fb4c";

}  // namespace

// libbz2 reports a CRC mismatch in the call that writes the last byte, so the
// mismatch must win over "the output is full" when the announced size is the
// content's size.
TEST(Bzip2, CrcMismatchFailsWhenTheOutputIsExactlyFull) {
  struct Case {
    std::size_t byte;
    std::uint8_t value;  // 0: unchanged
    bool ok;
  };
  for (const Case& c : {Case{0, 0, true}, Case{13, 0xd2, false}, Case{43, 0xfa, false}}) {
    std::vector<std::uint8_t> packed = from_hex(kHello);
    if (c.value != 0) packed[c.byte] = c.value;
    std::vector<std::uint8_t> out(19);
    const auto result = bzip2_decompress_exact(packed, out);
    EXPECT_EQ(result.has_value(), c.ok) << "byte " << c.byte;
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), "hello, hello, hello");
    }
    if (!c.ok && !result) {
      EXPECT_NE(result.error().message.find("integrity"), std::string::npos);
    }
  }
}
