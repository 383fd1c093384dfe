#pragma once
// The A2S transport: one blocking UDP socket per query, one request datagram
// out, one reply payload back (single, split, or bzip2-compressed split; see
// reply_assembly.hpp).
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "query/a2s_error.hpp"
#include "query/bytes.hpp"
#include "query/reply_assembly.hpp"

namespace morvane::query {

inline constexpr std::chrono::milliseconds QUERY_TIMEOUT{5000};

class A2SClient {
 public:
  // Binds a UDP socket to 0.0.0.0:0 with read and write time-outs of
  // `timeout` (the program always uses QUERY_TIMEOUT; tests may shorten it).
  static std::expected<A2SClient, A2SError> open(std::chrono::milliseconds timeout = QUERY_TIMEOUT);

  A2SClient(A2SClient&& other) noexcept;
  A2SClient& operator=(A2SClient&& other) noexcept;
  A2SClient(const A2SClient&) = delete;
  A2SClient& operator=(const A2SClient&) = delete;
  ~A2SClient();  // closes the socket

  // Sends `request` to `addr` ("host:port") and returns the reply payload,
  // starting at its type byte. The socket is connected to the first resolved
  // address before anything is read, and whatever was queued before that is
  // dropped, so only that address's datagrams are taken as the reply. Blocks;
  // each send and receive waits at most the time-out given to `open`.
  std::expected<Bytes, A2SError> send_request(std::span<const std::uint8_t> request,
                                              std::string_view addr);

 private:
  explicit A2SClient(int fd) : fd_(fd) {}
  int fd_ = -1;
  // The address the socket is connected to (none yet: length 0), so that a
  // request to the same address, as a challenge's resend, keeps the connection.
  sockaddr_storage peer_{};
  socklen_t peer_length_ = 0;
};

}  // namespace morvane::query
