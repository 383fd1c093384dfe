#!/usr/bin/env bash
# The program's page policy holds in the real web-view engine: a page under
# it asks a loopback listener in every way a page can (see
# page_policy_probe.cpp), and the listener sees no connection at all; every
# try is blocked by the policy, the program's own page does not load in a
# frame, and the page's own stylesheet and a fetch of its own scheme still
# work.
#
#   page_policy_test.sh PROBE ARTIFACTS
set -uo pipefail

probe=$(realpath "$1") artifacts=$(realpath -m "$2")
work=$(mktemp -d /tmp/morvane-policy.XXXXXX)
mkdir -p "$artifacts"
source "$(dirname "$(realpath "$0")")/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/probe.txt "$work"/probe-err.txt "$work"/listener.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 60 "$f" >&2; }
  done
  exit 1
}

start_xvfb 1024x768

# A TCP listener that records every connection, whatever protocol it speaks
# (an http request, a TLS handshake, a WebSocket), and ends it at once (with
# a 404 for http), so that a page it answers goes on to its next try.
node -e '
  const server = require("net").createServer((socket) => {
    console.log("connection");
    socket.once("data", (d) => {
      console.log("asked " + JSON.stringify(d.toString("latin1").split("\r\n")[0].slice(0, 40)));
      socket.end("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    socket.on("error", () => {});
  });
  server.listen(0, "127.0.0.1", () => console.log("port " + server.address().port));
' >"$work/listener.txt" 2>&1 &
pids+=("$!")
wait_until 100 grep -qs '^port ' "$work/listener.txt" || fail "the listener did not start"
port=$(sed -n 's/^port //p' "$work/listener.txt")
# The listener does record a connection.
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "cannot connect to the listener"
exec 3>&-
wait_until 100 grep -qx connection "$work/listener.txt" || fail "the listener records no connection"

"$probe" "$port" >"$work/probe.txt" 2>"$work/probe-err.txt" &
app=$!
pids+=("$app")
wait_until 900 grep -qx finished "$work/probe.txt" || fail "the probe did not finish"
wait "$app" || fail "the probe failed"

out=$work/probe.txt
[ "$(grep -cx connection "$work/listener.txt")" -eq 1 ] ||
  fail "the page reached the listener: $(grep '^asked' "$work/listener.txt" | tr '\n' ' ')"
grep -qx '1 done all blocked' "$out" || fail "not every try was blocked by the policy: $(grep ' done' "$out")"
grep -q 'framed at\|inline script ran\|eval ran\|fetch answered' "$out" &&
  fail "something ran or loaded that the policy forbids: $(grep 'framed at\|ran$\|answered' "$out")"
echo "ok: links, @import, fonts, images, style elements and attributes, scripts, frames, objects, fetch, XHR, WebSockets, forms and eval reach nothing"

grep -qx '1 own stylesheet applied' "$out" || fail "the page's own stylesheet was not applied"
grep -qx '1 own fetch read' "$out" || fail "the page could not fetch from its own scheme: $(grep ' own fetch' "$out")"
echo "ok: the page's own stylesheet and fetches of its own scheme still work"
