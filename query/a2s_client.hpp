#pragma once
// The A2S transport: one blocking UDP socket per query, one request datagram
// out, one reply payload back (single, split, or bzip2-compressed split).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::query {

inline constexpr std::chrono::milliseconds QUERY_TIMEOUT{5000};
inline constexpr std::size_t MAX_PACKET_SIZE = 100000;
inline constexpr std::size_t MAX_SPLIT_PACKETS = 32;
inline constexpr std::size_t MIN_SPLIT_PACKET_LEN = 10;
inline constexpr std::size_t MAX_DECOMPRESSED_SIZE = 0x100000;

// An operating-system I/O failure: its errno value (0 when the failure has
// no code) and its text.
struct IoError {
  int code = 0;
  std::string message;
  bool operator==(const IoError&) const = default;
};

// A failed reservation of memory sized by a reply header.
struct ReserveError {
  std::size_t requested = 0;
  std::string message;
  bool operator==(const ReserveError&) const = default;
};

struct A2SError {
  enum class Kind {
    Io,
    TryReserveError,
    ErrTimeout,
    InvalidResponse,
    MismatchID,
    InvalidBz2Size,
    CheckSumMismatch,
    Other,
  };
  Kind kind = Kind::Other;
  // IoError for Io, ReserveError for TryReserveError, a static text for
  // Other, nothing otherwise.
  std::variant<std::monostate, IoError, ReserveError, const char*> payload;

  static A2SError io(IoError e) { return {Kind::Io, std::move(e)}; }
  static A2SError reserve(ReserveError e) { return {Kind::TryReserveError, std::move(e)}; }
  static A2SError simple(Kind k) { return {k, std::monostate{}}; }
  static A2SError other(const char* text) { return {Kind::Other, text}; }
};

std::string fmt_a2s_error(const A2SError& e);
std::string debug_a2s_error(const A2SError& e);
// The underlying error, for Io and TryReserveError; monostate otherwise.
std::variant<std::monostate, IoError, ReserveError> a2s_error_source(const A2SError& e);

using Bytes = std::vector<std::uint8_t>;

class A2SClient {
 public:
  // Binds a UDP socket to 0.0.0.0:0 with 5000 ms read and write time-outs.
  static std::expected<A2SClient, A2SError> open();

  A2SClient(A2SClient&& other) noexcept;
  A2SClient& operator=(A2SClient&& other) noexcept;
  A2SClient(const A2SClient&) = delete;
  A2SClient& operator=(const A2SClient&) = delete;
  ~A2SClient();  // closes the socket

  // Sends `request` to `addr` ("host:port") and returns the reply payload,
  // starting at its type byte. Blocks; each send and receive waits at most
  // QUERY_TIMEOUT.
  std::expected<Bytes, A2SError> send_request(std::span<const std::uint8_t> request,
                                              std::string_view addr);

  std::size_t max_size() const { return max_size_; }

 private:
  explicit A2SClient(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::size_t max_size_ = MAX_PACKET_SIZE;
};

}  // namespace morvane::query
