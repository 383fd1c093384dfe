#!/usr/bin/env bash
# The web-view engine keeps its one page: a page of the test's own tries to
# leave it (location to a file:// page and to a loopback server, window.open,
# target="_blank", a form, a reload, a history step, a frame of the page's own
# address). The page stays, no frame loads a document, it is
# loaded once, no new window appears, the loopback server sees no request,
# and an answer for an earlier load of the page never reaches a later one.
# The window is never shown, yet its page has the window's size.
# A body offered through the program's scheme reaches the transport's fetch
# of the page load it was offered to, whole and once; an image naming its
# address and a fetch without the transport's header do not take it; a
# guessed address, a body of an earlier load and an offer to a load that is
# gone reach nothing.
#
#   navigation_test.sh PROBE ARTIFACTS
set -uo pipefail

probe=$(realpath "$1") artifacts=$(realpath -m "$2")
work=$(mktemp -d /tmp/morvane-navigation.XXXXXX)
mkdir -p "$artifacts"
source "$(dirname "$(realpath "$0")")/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/window_navigation_failure.png" 2>/dev/null
  for f in "$work"/probe.txt "$work"/probe-err.txt "$work"/web.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

start_xvfb 1024x768

start_web_server

cat >"$work/foreign.html" <<'HTML'
<!doctype html><p>foreign page</p>
<script>window.webkit.messageHandlers.probe.postMessage('foreign page loaded');</script>
HTML

"$probe" "$web_port" "file://$work/foreign.html" >"$work/probe.txt" 2>"$work/probe-err.txt" &
app=$!
pids+=("$app")
wait_until 600 grep -qx finished "$work/probe.txt" || fail "the probe did not finish"
wait "$app" || fail "the probe failed"

out=$work/probe.txt
[ "$(grep -c ' loaded$' "$out")" -eq 2 ] ||
  fail "the page was loaded $(grep -c ' loaded$' "$out") times, not twice (once by the test, once by the probe)"
grep -q '^1 loaded$' "$out" || fail "the first load is not page load 1"
grep -Eq '^1 done at morvane://app/index.html(#step)?$' "$out" || fail "the page did not stay in place"
grep -q 'foreign\|opened an empty window\|threw' "$out" && fail "a foreign page or a new window appeared"
# WebKit itself refuses a file:// page to a page of another scheme, and a
# window.open without a user's gesture; the policy refuses the rest (the
# location and the form of the loopback server, the reload of the page),
# noted once per origin, without the path.
for origin in "http://127.0.0.1:$web_port" morvane://app; do
  [ "$(grep -cxF "note: refused a navigation to $origin" "$out")" -eq 1 ] ||
    fail "no single note of the refusals for $origin: $(grep 'note: refused a nav' "$out")"
done
grep -q '^request' "$work/web.txt" && fail "the loopback server was asked: $(grep '^request' "$work/web.txt")"
[ "$(timeout 5 xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" -le 1 ] || fail "more than one window"
echo "ok: location, window.open, _blank, a form, a reload and a history step leave the page in place"

grep -q '^1 size 400x300 hidden$' "$out" ||
  fail "the hidden page was not laid out at the window's size: $(grep ' size ' "$out")"
echo "ok: a page in a window not yet shown has the window's size"

grep -q ' current$' "$out" || fail "the current page load did not get its message"
grep -q ' stale$' "$out" && fail "a message for the earlier page load reached the later one"
echo "ok: a message for an earlier page load never reaches the later one"

grep -q ' framed at ' "$out" && fail "a frame loaded the program's page: $(grep ' framed at ' "$out")"
grep -qxF "note: refused a sub-frame's document from morvane://app" "$out" ||
  fail "the frame's document was not refused: $(grep 'note: ' "$out")"
echo "ok: no frame loads the program's page"

grep -q '^2 fetched whole$' "$out" || fail "the offered body did not arrive whole: $(grep ' fetched' "$out")"
for step in 'bare fetch' refetch guess 'dropped body'; do
  grep -Eq "^2 $step (failed|status)" "$out" || fail "$step reached a body: $(grep " $step" "$out")"
done
grep -q ' stale offer$' "$out" && fail "an offer to an earlier page load reached the later one"
echo "ok: an offered body is fetched once, by its own page load's transport only"
