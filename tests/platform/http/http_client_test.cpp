/*
 * Tests http_get against the shared test service, whose routes each test sets before it makes its
 * request. The cases cover the body and status as received, the headers the service saw, the
 * redirect limit, the body limit, the time-out and a refused connection. Two raw-socket probes
 * look below the client. One scans the process's descriptors for the transfer's socket to read its
 * close-on-exec flag. The other is a listener that never accepts, whose queue shows whether a
 * refused scheme still caused a connection.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/http/http_client.hpp"
#include "tests/support/http_fixtures.hpp"

using namespace std::chrono_literals;
using morvane::http::http_get;
using morvane::http::HttpLimits;
using morvane::test::http_service;
using morvane::tools::Route;

TEST(HttpGet, SendsNoHeaderOfItsOwnAndReturnsTheBodyAsBytes) {
  // The length 10 is passed so the embedded NUL stays in the body; the 503 status shows that an
  // error status still comes back as a response, not as a failure.
  const std::string bytes("\x1f\x8b\0binary\xff", 10);
  http_service().set_route(
      "/http/bytes",
      Route{.body = bytes, .content_type = "text/plain; charset=koi8-r", .status = 503});
  auto response = http_get(http_service().base_url() + "/http/bytes", 10s);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->content_type, "text/plain; charset=koi8-r");
  EXPECT_EQ(response->body, bytes);

  auto headers = http_service().last_request_headers();
  std::vector<std::string> names;
  for (auto& [name, value] : headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    names.push_back(lower);
    if (lower == "accept") {
      EXPECT_EQ(value, "*/*");
    }
  }
  std::sort(names.begin(), names.end());
  // cpp-httplib adds the peer's address and port to the headers it hands out.
  std::erase_if(names, [](const std::string& n) {
    return n.starts_with("remote_") || n.starts_with("local_");
  });
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "host"}));
}

TEST(HttpGet, ReportsAMissingContentTypeAsEmpty) {
  http_service().set_route("/http/untyped", Route{.body = "x", .content_type = ""});
  auto response = http_get(http_service().base_url() + "/http/untyped", 10s);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "x");
  EXPECT_EQ(response->content_type, "");
}

TEST(HttpGet, FollowsAtMostTenRedirects) {
  // Hops 0 to 10 each redirect to the next and hop11 serves the body, so starting at hop1 takes
  // ten redirects and succeeds, while hop0 takes eleven and must fail.
  for (int i = 0; i < 11; ++i) {
    http_service().set_route(
        "/http/hop" + std::to_string(i),
        Route{.status = 302, .headers = {{"Location", "/http/hop" + std::to_string(i + 1)}}});
  }
  http_service().set_route("/http/hop11", Route{.body = "arrived"});
  auto ten = http_get(http_service().base_url() + "/http/hop1", 10s);
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->body, "arrived");
  EXPECT_EQ(ten->status, 200);

  auto eleven = http_get(http_service().base_url() + "/http/hop0", 10s);
  ASSERT_FALSE(eleven);
  EXPECT_NE(eleven.error().find("redirect"), std::string::npos) << eleven.error();
}

TEST(HttpGet, FailsClearlyBeyondTheBodyLimit) {
  http_service().set_route("/http/big", Route{.body = std::string(5000, 'a')});
  // The limit is inclusive: 5000 bytes pass with max_body 5000, and 4999 gives the exact message
  // below.
  EXPECT_TRUE(http_get(http_service().base_url() + "/http/big", 10s, HttpLimits{.max_body = 5000}));
  auto over = http_get(http_service().base_url() + "/http/big", 10s, HttpLimits{.max_body = 4999});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "response body exceeds the limit of 4999 bytes");
}

TEST(HttpGet, TheTimeOutCoversTheWholeBody) {
  // The service stops sending partway through the 1000-byte body, so only a time-out that covers
  // the whole transfer can end the request within 300 ms.
  http_service().set_route("/http/stall",
                           Route{.body = std::string(1000, 'a'), .stall_after = 100});
  auto response = http_get(http_service().base_url() + "/http/stall", 300ms);
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("Timeout"), std::string::npos) << response.error();
}

TEST(HttpGet, ReportsAConnectionThatCannotBeMade) {
  // A port that was just free: bind one, note it, and let it go.
  auto probe = morvane::tools::DirectoryServer::start({});
  ASSERT_TRUE(probe);
  const std::string url = (*probe)->base_url() + "/v2/servers";
  // Destroying the server frees its port, so the request finds nothing listening there.
  probe->reset();
  auto response = http_get(url, 10s);
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("connect"), std::string::npos) << response.error();
}

// Sockets of this process connected to `port` on the loopback (the client
// side of a transfer to the test service), with whether each is close-on-exec.
static std::vector<bool> cloexec_of_sockets_to(int port) {
  std::vector<bool> found;
  // Only descriptors 0 to 1023 are examined; getpeername fails on files and on unconnected
  // sockets, and those descriptors are skipped.
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return found;
}

TEST(HttpGet, ItsSocketIsClosedOnExec) {
  // The 400 ms delay keeps the transfer open long enough for the polling loop, up to 300 sleeps of
  // 1 ms, to catch its socket.
  http_service().set_route("/http/slow", Route{.body = "late", .delay = 400ms});
  auto transfer = std::async(
      std::launch::async, [] { return http_get(http_service().base_url() + "/http/slow", 10s); });
  std::vector<bool> seen;
  for (int i = 0; i < 300 && seen.empty(); ++i) {
    std::this_thread::sleep_for(1ms);
    seen = cloexec_of_sockets_to(http_service().port());
  }
  // The future is awaited before the assertions, so the transfer finishes even when its socket was
  // never seen.
  auto response = transfer.get();
  ASSERT_TRUE(response) << response.error();
  ASSERT_FALSE(seen.empty()) << "the transfer's socket was never seen";
  for (bool cloexec : seen) EXPECT_TRUE(cloexec);
}

// A TCP listener on the loopback that never accepts: a client that connects
// to it leaves the connection in its queue, where `connections` counts it.
class SilentListener {
 public:
  SilentListener() {
    // The socket is non-blocking, so accept in connections returns -1 on an empty queue instead of
    // waiting.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the system choose one, and getsockname then reads the chosen port back.
    socklen_t len = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len)) {
      ADD_FAILURE() << "cannot listen on the loopback";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }
  int connections() {
    int n = 0;
    // Each queued connection is accepted and closed, so a call counts only the connections made
    // since the previous call; this lets every case expect 0.
    for (int fd; (fd = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(fd);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Only http and https are fetched, whether asked for or reached by a
// redirect: any other scheme fails before a connection is made.
TEST(HttpGet, RefusesEveryOtherSchemeAsTheRequestAndAsARedirect) {
  SilentListener other;
  const std::string there = "127.0.0.1:" + std::to_string(other.port()) + "/x";
  // Schemes that libcurl speaks, and schemes it does not know at all (the
  // longest it takes for one is 40 letters).
  const std::string forty(40, 'x');
  struct Case {
    std::string scheme;
    std::string address;
  } cases[] = {
      {"ftp", "ftp://" + there},
      {"gopher", "gopher://" + there},
      {"dict", "dict://" + there},
      {"telnet", "telnet://" + there},
      {"smtp", "smtp://" + there},
      {"ws", "ws://" + there},
      {"wss", "wss://" + there},
      {"foo", "foo://" + there},
      {"javascript", "javascript:alert(1)"},
      {forty, forty + "://" + there},
  };
  for (const auto& [scheme, address] : cases) {
    SCOPED_TRACE(address);
    http_service().set_route("/http/to-" + scheme,
                             Route{.status = 302, .headers = {{"Location", address}}});
    // Every other scheme reached by a redirect must be refused with the scheme named in the
    // message.
    auto redirected = http_get(http_service().base_url() + "/http/to-" + scheme, 3s);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(), "refused a redirect to another scheme (" + scheme +
                                      "): only http and https are followed");
    // libcurl takes an address without "//" for a malformed one when asked
    // for it, and refuses it so.
    auto asked = http_get(address, 3s);
    ASSERT_FALSE(asked);
    // The exact message is checked only for addresses with "://"; "javascript:alert(1)" only has
    // to fail.
    if (address.find("://") != std::string::npos) {
      EXPECT_EQ(asked.error(), "refused a request for another scheme (" + scheme +
                                   "): only http and https are fetched");
    }
    // Because connections drains the queue, a connection made by any case would show up in that
    // same case.
    EXPECT_EQ(other.connections(), 0);
  }
  // A redirect from http to http still works.
  http_service().set_route("/http/to-http",
                           Route{.status = 301, .headers = {{"Location", "/http/landed"}}});
  http_service().set_route("/http/landed", Route{.body = "landed"});
  auto followed = http_get(http_service().base_url() + "/http/to-http", 10s);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body, "landed");
}
