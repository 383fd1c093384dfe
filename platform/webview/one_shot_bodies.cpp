#include "platform/webview/one_shot_bodies.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>

namespace morvane::webview {

namespace {

// 128 bits from the kernel's generator: a page cannot guess another's path.
std::array<std::uint8_t, 16> random_key() {
  std::array<std::uint8_t, 16> key{};
  if (getentropy(key.data(), key.size()) != 0) {
    // Only on a kernel without getrandom; the device reads /dev/urandom or the CPU's generator.
    std::random_device device;
    for (auto& byte : key) byte = static_cast<std::uint8_t>(device());
  }
  return key;
}

}  // namespace

std::string OneShotBodies::keep(OfferedBody body) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path;
  do {
    path.assign(kPrefix);
    for (std::uint8_t byte : random_key()) {
      path += kHex[byte >> 4];
      path += kHex[byte & 0xf];
    }
  } while (bodies_.contains(path));
  bodies_.emplace(path, std::move(body));
  return path;
}

std::optional<OfferedBody> OneShotBodies::take(std::string_view path) {
  auto it = bodies_.find(path);
  if (it == bodies_.end()) return std::nullopt;
  std::optional<OfferedBody> body(std::move(it->second));
  bodies_.erase(it);
  return body;
}

}  // namespace morvane::webview
