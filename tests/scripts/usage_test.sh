#!/usr/bin/env bash
# Every script of scripts/ answers --help with its usage on standard output
# and status 0, and an unknown argument with the usage on standard error and
# status 2, before it installs, builds or runs anything.
#   usage_test.sh SOURCE_DIR
set -uo pipefail
root=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for script in setup test fuzz bench demo format; do
  out=$(timeout 20 bash "$root/scripts/$script" --help 2>/dev/null)
  status=$?
  [[ $status -eq 0 ]] || fail "scripts/$script --help: status $status"
  [[ $out == "usage: scripts/$script "* ]] || fail "scripts/$script --help printed: ${out:0:200}"

  err=$(timeout 20 bash "$root/scripts/$script" --no-such-option 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 2 ]] || fail "scripts/$script --no-such-option: status $status"
  [[ $err == *"usage: scripts/$script "* ]] || fail "scripts/$script --no-such-option printed: ${err:0:200}"
done

# Arguments of the wrong kind, each refused the same way.
for args in "test extra" "demo extra" "fuzz ten" "fuzz 10 no_such_target" "bench no_such_benchmark"; do
  read -r script rest <<<"$args"
  err=$(timeout 20 bash "$root/scripts/$script" $rest 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 2 && $err == *"usage: scripts/$script "* ]] || fail "scripts/$args: status $status, printed: ${err:0:200}"
done

[[ $failures -eq 0 ]] && echo "every script explains itself" || exit 1
