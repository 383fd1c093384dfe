/*
 * Turns A2SError and IoError values into text in two forms. fmt_a2s_error gives a short message
 * for people, and debug_a2s_error names the variant and its fields with quoted strings.
 * a2s_error_source hands back the wrapped IoError or ReserveError. Each kind is read with std::get
 * of the payload it is paired with.
 */
#include "query/a2s_error.hpp"

#include <cstring>

#include "platform/text/debug_quote.hpp"

namespace morvane::query {

// The message is copied into the result while `buf` is still alive.
IoError IoError::os(int code) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not be `buf`.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return {IoKind::Os, code, msg};
}

std::string io_error_text(const IoError& e) {
  // An OS error reads as "<message> (os error <code>)", for example "... (os error 5)". Custom
  // kinds give their message alone.
  if (e.kind == IoKind::Os) return e.message + " (os error " + std::to_string(e.code) + ")";
  return e.message;
}

namespace {

const char* io_kind_name(IoKind k) {
  switch (k) {
    case IoKind::Os:
      return "Os";
    case IoKind::InvalidInput:
      return "InvalidInput";
    case IoKind::UnexpectedEof:
      return "UnexpectedEof";
    case IoKind::InvalidData:
      return "InvalidData";
    case IoKind::Other:
      return "Other";
  }
  // Reached only for a value outside the listed enumerators.
  return "Other";
}

std::string debug_io(const IoError& e) {
  if (e.kind == IoKind::Os) {
    return "Os { code: " + std::to_string(e.code) + ", message: " + text::debug_quoted(e.message) +
           " }";
  }
  return std::string("Custom { kind: ") + io_kind_name(e.kind) +
         ", error: " + text::debug_quoted(e.message) + " }";
}

}  // namespace

// The payload alternative must match the kind. Io holds an IoError, TryReserveError a
// ReserveError, and Other a const char*. Otherwise std::get throws std::bad_variant_access.
std::string fmt_a2s_error(const A2SError& e) {
  using K = A2SError::Kind;
  switch (e.kind) {
    case K::Io:
      return "IO error " + io_error_text(std::get<IoError>(e.payload));
    case K::TryReserveError:
      return "Failed to reserve memory " + std::get<ReserveError>(e.payload).message;
    case K::ErrTimeout:
      return "Socket timed out";
    case K::InvalidResponse:
      return "Invalid response";
    case K::MismatchID:
      return "Mismatch packet ID";
    case K::InvalidBz2Size:
      return "Invalid Bz2 size";
    case K::CheckSumMismatch:
      return "Decompressed checksum does not match";
    case K::Other:
      return std::get<const char*>(e.payload);
  }
  return {};
}

std::string debug_a2s_error(const A2SError& e) {
  using K = A2SError::Kind;
  switch (e.kind) {
    case K::Io:
      return "Io(" + debug_io(std::get<IoError>(e.payload)) + ")";
    case K::TryReserveError: {
      const auto& r = std::get<ReserveError>(e.payload);
      return "TryReserveError(ReserveError { requested: " + std::to_string(r.requested) +
             ", message: " + text::debug_quoted(r.message) + " })";
    }
    case K::ErrTimeout:
      return "ErrTimeout";
    case K::InvalidResponse:
      return "InvalidResponse";
    case K::MismatchID:
      return "MismatchID";
    case K::InvalidBz2Size:
      return "InvalidBz2Size";
    case K::CheckSumMismatch:
      return "CheckSumMismatch";
    case K::Other:
      return "Other(" + text::debug_quoted(std::get<const char*>(e.payload)) + ")";
  }
  return {};
}

// Returns a copy of the payload, or std::monostate when the payload is neither type (the kinds
// without one, and Other's const char*).
std::variant<std::monostate, IoError, ReserveError> a2s_error_source(const A2SError& e) {
  if (const auto* io = std::get_if<IoError>(&e.payload)) return *io;
  if (const auto* r = std::get_if<ReserveError>(&e.payload)) return *r;
  return std::monostate{};
}

}  // namespace morvane::query
