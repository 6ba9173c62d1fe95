#!/usr/bin/env bash
# The large hostile cases, with vorn's result beside GNU du's on this machine:
# the HostileHeavy tests (a 100,000-level chain, a hundred scans of a changing tree, a
# forest under descriptor limits), the bind-mount cases of HostileMounts (loops, two mounts
# of one directory; skipped where mounts cannot be made) and two 1 GB documents streamed
# into --json-input.
# Usage: tests/hostile/run.sh BUILD_DIR (a build with tests, e.g. build/debug).
set -uo pipefail
build=${1:-build/debug}
vorn=$build/vorn
failed=0

log=$(mktemp)
trap 'rm -f "$log" "$log.err" "$log.out"' EXIT
VORN_HOSTILE_HEAVY=1 "$build/vorn_tests" --gtest_filter='HostileHeavy*:HostileMounts*' >"$log" 2>&1 || failed=1
grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' "$log"
[ $failed -eq 0 ] || grep -v '^COMPARISON' "$log" | tail -n 60

# A document of 1 GB: the reader must go through it in bounded memory (spaces) or hold
# the one long string, and refuse the truncated end with status 3 and nothing on stdout.
gigabyte() { head -c 1000000000 /dev/zero | tr '\0' "$1"; }
check_document() {
  local what=$1 message=$2
  local start=$SECONDS
  local status rss_kb=unknown
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$log.rss" "$vorn" --json-input >"$log.out" 2>"$log.err"
    status=$?
    rss_kb=$(tail -n 1 "$log.rss")
    rm -f "$log.rss"
  else
    "$vorn" --json-input >"$log.out" 2>"$log.err"
    status=$?
  fi
  if [ $status -eq 3 ] && [ ! -s "$log.out" ] && grep -q "$message" "$log.err"; then
    echo "[       OK ] 1 GB document: $what ($((SECONDS - start)) s, ${rss_kb} KB peak)"
  else
    echo "[  FAILED  ] 1 GB document: $what: status $status, $(wc -c <"$log.out") bytes out: $(head -c 300 "$log.err")"
    failed=1
  fi
  echo "COMPARISON | 1 GB document, $what | status $status, $(head -c 200 "$log.err" | tr -d '\r\n') | (du reads no documents) |" >>"$log"
}
{ gigabyte ' '; printf '{'; } | check_document "spaces then {" "EOF while parsing an object"
{ printf '{"schema-version":"2026-04-02","unit":"bytes","tree":{"name":"'; gigabyte 'a'
  printf '","size":-1,"children":[]}}'; } | check_document "1 GB name, negative size" "expected u64"

echo
echo "| case | vorn | GNU du |"
echo "|---|---|---|"
grep '^COMPARISON' "$log" | sed 's/^COMPARISON //'
exit $failed
