// gunzip against zlib's one-shot inflate (gzip wrapper, Z_FINISH over the
// whole input), with a small output bound so that bombs stay cheap.
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/compress/gzip.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

constexpr std::size_t kMaxOutput = 256 * 1024;

struct Reference {
  bool ok = false;         // one complete member within the bound
  bool too_large = false;  // more output than the bound
  std::string out;
};

Reference zlib_gunzip(std::string_view in) {
  Reference r;
  z_stream s{};
  if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) fuzz::finding("zlib: inflateInit2 failed");
  r.out.resize(kMaxOutput + 1);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(r.out.data());
  s.avail_out = static_cast<uInt>(r.out.size());
  const int rc = inflate(&s, Z_FINISH);
  r.out.resize(s.total_out);
  r.ok = rc == Z_STREAM_END && s.total_out <= kMaxOutput;
  r.too_large = s.total_out > kMaxOutput;
  inflateEnd(&s);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);
  const auto ours = compress::gunzip(in, kMaxOutput);
  const Reference ref = zlib_gunzip(in);
  if (ours && !ref.ok) fuzz::finding("gunzip accepted what zlib rejects");
  if (!ours && ref.ok) fuzz::finding("gunzip rejected what zlib decodes", ours.error());
  if (ours) fuzz::check(*ours == ref.out, "gunzip's output differs from zlib's");
  if (!ours && ref.too_large) {
    fuzz::check(ours.error().find("exceeds the limit") != std::string::npos,
                "an oversized body must fail as too large", ours.error());
  }
  return 0;
}
