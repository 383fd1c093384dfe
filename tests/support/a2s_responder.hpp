#pragma once
// A scripted A2S server for tests: a real UDP socket on 127.0.0.1 (port 0)
// served by its own thread. Each request it receives is recorded and answered
// with a script: a list of datagrams to send back, in order, each optionally
// after a delay or from a second socket (a different source port, which a
// client connected to the responder must ignore). An empty script is silence.
//
//   A2SResponder server(std::vector<Script>{
//       {single_reply(challenge_payload('A', {1, 2, 3, 4}))},  // request 0
//       {single_reply(info_payload)}});                        // request 1
//   auto reply = fetch_info(server.address());
//   EXPECT_EQ(server.requests().size(), 2u);
//
// A Handler answers by request bytes instead (an info and a rules query
// against one server, or a benchmark that answers every request alike).
//
// Builders below make the datagrams: single replies, split replies (reorder
// or duplicate the returned packets as a test needs), bzip2-compressed split
// replies with a right or wrong CRC, challenge payloads. Wrong ids, bad
// headers and oversize packets: edit a built datagram, or use split_datagram.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/a2s-wire/a2s_wire.hpp"

namespace morvane::support {

using Datagram = wire::Bytes;

// One datagram of a script. Converts from a bare datagram, so that a script
// can be written as a list of datagrams.
struct Send {
  Send(Datagram b, std::chrono::milliseconds wait = {}, bool other = false)  // NOLINT
      : bytes(std::move(b)), delay(wait), from_other_socket(other) {}
  Datagram bytes;
  std::chrono::milliseconds delay;  // waited (on the responder's thread) before sending
  bool from_other_socket;           // sent from the responder's second socket
};
using Script = std::vector<Send>;

inline Send delayed(Datagram d, std::chrono::milliseconds wait) { return Send(std::move(d), wait); }
inline Send from_other_socket(Datagram d) { return Send(std::move(d), {}, true); }

class A2SResponder {
 public:
  // Called on the responder's thread with the request's index (0, 1, ...) and
  // bytes; returns the datagrams to answer it with.
  using Handler = std::function<Script(std::size_t index, std::span<const std::uint8_t> request)>;

  // Request i is answered with scripts[i]; later requests get no answer.
  explicit A2SResponder(std::vector<Script> scripts);
  explicit A2SResponder(Handler handler);
  ~A2SResponder();
  A2SResponder(const A2SResponder&) = delete;
  A2SResponder& operator=(const A2SResponder&) = delete;

  // "127.0.0.1:<port>", the Server key form the queries take.
  std::string address() const;
  std::uint16_t port() const { return port_; }

  // Every request received so far, in arrival order.
  std::vector<Datagram> requests() const;
  // Waits up to `bound` until at least `n` requests have arrived.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds bound) const;

 private:
  void run();

  Handler handler_;
  int socket_ = -1;
  int other_socket_ = -1;
  int wake_fd_ = -1;  // written by the destructor to stop the thread
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Datagram> requests_;
  std::thread thread_;
};

// FF FF FF FF followed by `payload`.
using wire::single_reply;

// A challenge payload: the type byte ('A' for A2S_INFO) and 4 challenge bytes.
Datagram challenge_payload(std::uint8_t type, std::array<std::uint8_t, 4> challenge);

// One split datagram: FE FF FF FF, id, total, number, switching size, `body`
// from byte 12 (for a first packet the body holds what comes at 12..15, or
// the compressed size and CRC, before its payload).
using wire::split_datagram;

// `payload` as an uncompressed split reply of packets in number order, each
// carrying at most `chunk` payload bytes. Packet 0 carries FF FF FF FF at
// bytes 12..15 (skipped by the client), as servers send it. The switching
// size is the largest datagram's length unless given.
std::vector<Datagram> split_reply(std::span<const std::uint8_t> payload, std::uint32_t id,
                                  std::size_t chunk,
                                  std::optional<std::uint16_t> switching_size = std::nullopt);

struct CompressedOptions {
  bool with_single_header = true;                              // compress FF FF FF FF + payload
  std::optional<std::uint32_t> crc = std::nullopt;             // default: the right CRC
  std::optional<std::uint32_t> announced_size = std::nullopt;  // default: the real length
};

// `payload` bzip2-compressed as a split reply: bit 31 set in `id`; packet 0
// carries the decompressed size and CRC-32 at bytes 12..19 and compressed
// data from byte 20, later packets from byte 12.
std::vector<Datagram> compressed_split_reply(std::span<const std::uint8_t> payload,
                                             std::uint32_t id, std::size_t chunk,
                                             const CompressedOptions& options = {});

// libbz2's compressor, for building replies.
using wire::bzip2_compress;

// CRC-32 (IEEE 802.3), computed by zlib, independently of the program's.
inline std::uint32_t reference_crc32(std::span<const std::uint8_t> data) {
  return wire::crc32_ieee(data);
}

// Appends a zero-ended text, a little-endian integer, ... to a payload.
using wire::put_cstring;
using wire::put_u16;
using wire::put_u32;
using wire::put_u64;
using wire::put_u8;

}  // namespace morvane::support
