// assemble_reply, the A2S transport's reassembly apart from the socket. The
// input is a list of datagrams, each a 2-byte little-endian length and its
// bytes (the last one may be cut short); the first opens the reply, the
// others come from the datagram source, which ends with a time-out. Every
// datagram is handed out in one buffer that the next one overwrites, as a
// socket's receive buffer would be, and the result must equal that of a run
// whose datagrams each have a buffer of their own.
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "query/reply_assembly.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

struct Datagrams {
  const std::uint8_t* next;
  std::size_t left;

  // The next datagram, or none when the input is used up.
  std::optional<std::span<const std::uint8_t>> take() {
    if (left < 2) return std::nullopt;
    std::size_t n = static_cast<std::size_t>(next[0]) | static_cast<std::size_t>(next[1]) << 8;
    next += 2;
    left -= 2;
    n = std::min(n, left);
    std::span<const std::uint8_t> out(next, n);
    next += n;
    left -= n;
    return out;
  }
};

std::expected<query::Bytes, query::A2SError> assemble(const std::uint8_t* data, std::size_t size,
                                                      bool shared_buffer) {
  Datagrams input{data, size};
  std::vector<std::uint8_t> shared;
  std::vector<std::vector<std::uint8_t>> own;
  own.reserve(size / 2 + 1);  // never reallocated: the views stay valid
  const auto hand_out = [&](std::span<const std::uint8_t> d) -> std::span<const std::uint8_t> {
    if (shared_buffer) {
      shared.assign(d.begin(), d.end());
      return shared;
    }
    own.emplace_back(d.begin(), d.end());
    return own.back();
  };
  const auto first = input.take();
  const std::span<const std::uint8_t> first_view =
      hand_out(first.value_or(std::span<const std::uint8_t>()));
  const query::DatagramSource next =
      [&]() -> std::expected<std::span<const std::uint8_t>, query::A2SError> {
    const auto d = input.take();
    if (!d) return std::unexpected(query::A2SError::io(query::IoError::os(EAGAIN)));
    return hand_out(*d);
  };
  return query::assemble_reply(first_view, next);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto shared = assemble(data, size, true);
  const auto separate = assemble(data, size, false);
  fuzz::check(shared.has_value() == separate.has_value(),
              "assemble_reply read the first datagram after the source overwrote it");
  if (shared) {
    fuzz::check(*shared == *separate,
                "assemble_reply's reply depends on the buffer the datagrams come in");
  } else {
    fuzz::check(shared.error() == separate.error(), "assemble_reply's error depends on the buffer");
  }
  return 0;
}
