/*
 * Tests gunzip on streams from gzip_encode and from zlib directly. The cases cover a large member,
 * the optional header fields, decoding only the first member, rejecting damaged input and the
 * output bound. The helpers build streams and then damage single bytes at known offsets. The
 * rejection cases check only that the error contains a key word: "not gzip", "truncated" or
 * "corrupt".
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/compress/gzip.hpp"
#include "tools/directory-server/gzip_encode.hpp"

using morvane::compress::gunzip;
using morvane::tools::gzip_encode;

namespace {

// A gzip member with every optional header field (extra, name, comment, header CRC).
std::string gzip_with_header_fields(std::string_view data) {
  z_stream s{};
  // A windowBits of 16 + MAX_WBITS makes zlib write a gzip wrapper instead of a zlib one.
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The extra field holds one subfield: the ID 'A','B', the 2-byte little-endian length 2, then
  // the data 'x','y'.
  static unsigned char extra[] = {'A', 'B', 2, 0, 'x', 'y'};
  static char name[] = "servers.json";
  static char comment[] = "directory";
  gz_header header{};
  header.extra = extra;
  header.extra_len = sizeof extra;
  header.name = reinterpret_cast<Bytef*>(name);
  header.comment = reinterpret_cast<Bytef*>(comment);
  // hcrc makes zlib append a CRC-16 of the header; header_crc_flipped below relies on it.
  header.hcrc = 1;
  EXPECT_EQ(deflateSetHeader(&s, &header), Z_OK);
  // The buffer is deflateBound plus some slack, so one Z_FINISH call must finish the stream, and
  // that is why Z_STREAM_END is expected.
  std::string out(deflateBound(&s, data.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string flip(std::string s, std::size_t from_end) {
  // The lowest bit of the byte from_end from the end is flipped; the trailer is a CRC-32 and then
  // the length, 4 bytes each, so from_end 8 hits the CRC and 4 hits the length.
  s[s.size() - from_end] = static_cast<char>(s[s.size() - from_end] ^ 0x01);
  return s;
}

// The header of gzip_with_header_fields ends in its CRC-16 at bytes 41 and 42.
std::string header_crc_flipped(std::string s) {
  // The offset comes from 10 fixed bytes, 2 bytes of extra length and 6 of extra data (18),
  // "servers.json" with its NUL (31) and "directory" with its NUL (41).
  s[41] = static_cast<char>(s[41] ^ 0x01);
  return s;
}

std::string big_text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "{\"name\":\"server " + std::to_string(i) + "\"},";
  return text;
}

}  // namespace

TEST(Gunzip, DecodesAMemberLargerThanTheInputBufferAndTheFirstGuess) {
  const std::string text = big_text();  // ~400 KB, compresses far below 32 KiB chunks × 4
  auto out = gunzip(gzip_encode(text));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, text);
}

TEST(Gunzip, ReadsOptionalHeaderFields) {
  auto out = gunzip(gzip_with_header_fields("{\"a\":1}"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "{\"a\":1}");
}

// Bytes after the first member are ignored, whether they are a second member or junk, and an
// encoded empty text decodes to empty.
TEST(Gunzip, DecodesOnlyTheFirstMemberAndIgnoresWhatFollows) {
  EXPECT_EQ(gunzip(gzip_encode("first") + gzip_encode("second")).value(), "first");
  EXPECT_EQ(gunzip(gzip_encode("first") + "trailing junk").value(), "first");
  EXPECT_EQ(gunzip(gzip_encode("")).value(), "");
}

TEST(Gunzip, RejectsBadInput) {
  const std::string good = gzip_encode(big_text());
  struct Case {
    const char* what;
    std::string body;
    const char* error;
  };
  // The method byte 0x07 replaces deflate's 8; the corrupt deflate case overwrites 64 bytes after
  // the 10-byte header and keeps the total length.
  const Case cases[] = {
      {"empty body", "", "not gzip"},
      {"plain JSON", "{\"a\":1}", "not gzip"},
      {"HTML page", "<html><body>404</body></html>", "not gzip"},
      {"magic only", "\x1f\x8b", "truncated"},
      {"header only", good.substr(0, 10), "truncated"},
      {"cut in the deflate data", good.substr(0, good.size() / 2), "truncated"},
      {"cut in the trailer", good.substr(0, good.size() - 3), "truncated"},
      {"CRC-32 mismatch", flip(good, 8), "corrupt"},
      {"header CRC mismatch", header_crc_flipped(gzip_with_header_fields(big_text())), "corrupt"},
      {"length mismatch", flip(good, 4), "corrupt"},
      {"method other than deflate", std::string("\x1f\x8b\x07\x00", 4) + good.substr(4), "corrupt"},
      {"corrupt deflate data", good.substr(0, 10) + std::string(64, '\xff') + good.substr(74),
       "corrupt"},
  };
  for (const Case& c : cases) {
    auto out = gunzip(c.body);
    ASSERT_FALSE(out) << c.what;
    EXPECT_NE(out.error().find(c.error), std::string::npos) << c.what << ": " << out.error();
  }
}

TEST(Gunzip, BoundsTheOutput) {
  const std::string text(100000, 'a');  // a small body that inflates a lot
  const std::string body = gzip_encode(text);
  auto over = gunzip(body, text.size() - 1);
  ASSERT_FALSE(over);
  // A bound one byte short must fail, and the message gives the bound, 99999.
  EXPECT_NE(over.error().find("exceeds the limit of 99999 bytes"), std::string::npos)
      << over.error();
  EXPECT_EQ(gunzip(body, text.size()).value(), text);  // exactly at the bound is fine

  // A forged length in the trailer neither fools the bound nor the check.
  std::string forged = body;
  // The trailer now claims 16 bytes; the real 100000 bytes fit the bound, yet the decode must
  // still fail because the claimed length does not match the output.
  forged.replace(forged.size() - 4, 4, std::string("\x10\x00\x00\x00", 4));
  EXPECT_FALSE(gunzip(forged, text.size()));
}
