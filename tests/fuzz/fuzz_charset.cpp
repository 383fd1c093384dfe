// The charset decoder. The input is a Content-Type value, a line feed, then
// the body: the body is decoded by the Content-Type (byte-order mark first),
// and as every encoding in turn. Encodings that ICU decodes are compared with
// a one-shot ucnv_toUChars of the same converter.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/charset.hpp"
#include "platform/text/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

constexpr int kEncodingCount = static_cast<int>(text::Encoding::XUserDefined) + 1;

// Every ill-formed or unmapped sequence becomes U+FFFD, as the WHATWG
// decoders do (ICU's own substitution writes U+001A for some converters).
void to_fffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
             UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_ILLEGAL && reason != UCNV_UNASSIGNED && reason != UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  static const UChar kReplacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

std::string icu_decode(std::string_view bytes, const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(name, &err), ucnv_close);
  if (U_FAILURE(err)) fuzz::finding("ICU lacks a converter the encoding table names", name);
  ucnv_setToUCallBack(cnv.get(), to_fffd, nullptr, nullptr, nullptr, &err);
  // Preflight, then convert into a buffer of the exact size.
  err = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(cnv.get(), nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
    fuzz::finding("ICU: preflight failed", u_errorName(err));
  std::vector<UChar> units(static_cast<std::size_t>(n) + 1);
  err = U_ZERO_ERROR;
  ucnv_resetToUnicode(cnv.get());
  ucnv_toUChars(cnv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err)) fuzz::finding("ICU: ucnv_toUChars failed", u_errorName(err));
  std::string out(static_cast<std::size_t>(n) * 3, '\0');
  int32_t m = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &m, units.data(), n, 0xFFFD,
                     nullptr, &err);
  if (U_FAILURE(err)) fuzz::finding("ICU: u_strToUTF8WithSub failed", u_errorName(err));
  out.resize(static_cast<std::size_t>(m));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);
  const std::size_t line_end = in.find('\n');
  const std::string_view content_type =
      line_end == std::string_view::npos ? in : in.substr(0, line_end);
  const std::string_view body =
      line_end == std::string_view::npos ? std::string_view() : in.substr(line_end + 1);

  const text::Encoding named = text::encoding_of_content_type(content_type);
  if (const auto charset = text::charset_parameter(content_type)) {
    if (const auto e = text::encoding_for_label(*charset)) {
      fuzz::check(*e == named, "the Content-Type's charset and its encoding disagree");
    }
  }
  (void)text::encoding_name(named);
  fuzz::check(text::is_valid_utf8(text::decode_body(body, content_type)),
              "decode_body's output is not UTF-8");

  // Every encoding over the body; the long ones only over a short prefix, so
  // that one run stays cheap.
  const std::string_view sample = body.substr(0, 512);
  for (int i = 0; i < kEncodingCount; ++i) {
    const auto e = static_cast<text::Encoding>(i);
    const std::string ours = text::decode_as(sample, e);
    fuzz::check(text::is_valid_utf8(ours), "decode_as's output is not UTF-8",
                text::encoding_name(e));
    if (const char* name = text::icu_converter_name(e)) {
      fuzz::check(ours == icu_decode(sample, name), "decode_as differs from ICU's converter",
                  text::encoding_name(e));
    }
    // The encoding's own name is one of its labels (but for "replacement").
    fuzz::check(
        e == text::Encoding::Replacement || text::encoding_for_label(text::encoding_name(e)) == e,
        "an encoding's name does not name it", text::encoding_name(e));
  }
  return 0;
}
