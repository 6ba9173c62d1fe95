#!/usr/bin/env bash
# The large hostile cases, with vorn's result beside GNU du's on this machine:
# the HostileHeavy tests (a 100,000-level chain, scanned and read back from its document, a
# hundred scans of a changing tree, a forest under descriptor limits), the bind-mount cases
# of HostileMounts (loops, two mounts of one directory; skipped where mounts cannot be made)
# and large documents streamed into --json-input and large exports into --ncdu-input: two of
# 1 GB, 10^8 nested brackets, a million-level chain.
# Usage: tests/hostile/run.sh BUILD_DIR (a build with tests, e.g. build/debug).
set -uo pipefail
build=${1:-build/debug}
vorn=$build/vorn
failed=0

log=$(mktemp)
trap 'rm -f "$log" "$log.err" "$log.out" "$log.failed"' EXIT
VORN_HOSTILE_HEAVY=1 "$build/vorn_tests" --gtest_filter='HostileHeavy*:HostileMounts*' >"$log" 2>&1 || failed=1
grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' "$log"
[ $failed -eq 0 ] || grep -v '^COMPARISON' "$log" | tail -n 60

# Large documents: the reader must go through them in memory proportional to what they hold
# (1 GB of spaces: a chunk; one long string: the string; nesting: a bit or a tree node per
# level, on the heap), refuse a broken one with status 3 and nothing on stdout, and draw a
# deep tree it can read.
gigabyte() { head -c 1000000000 /dev/zero | tr '\0' "$1"; }
# check_document WHAT STATUS MESSAGE [MAX_PEAK_KB]: the document on stdin (an ncdu export with
# input=--ncdu-input).
input=--json-input
check_document() {
  local what=$1 expected=$2 message=$3 max_kb=${4:-}
  local start=$SECONDS
  local status rss_kb=unknown
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$log.rss" "$vorn" "$input" >"$log.out" 2>"$log.err"
    status=$?
    rss_kb=$(tail -n 1 "$log.rss")
    rm -f "$log.rss"
  else
    "$vorn" "$input" >"$log.out" 2>"$log.err"
    status=$?
  fi
  local ok=1
  [ "$status" -eq "$expected" ] || ok=0
  if [ "$expected" -eq 0 ]; then
    # A chain too deep for the width is drawn as far as it fits, with one line that says so.
    [ -s "$log.out" ] || ok=0
    [ ! -s "$log.err" ] || { [ "$(wc -l <"$log.err")" -eq 1 ] &&
      grep -q '^warning: the chart shows .* levels, the deeper ones left out' "$log.err"; } || ok=0
  else
    [ ! -s "$log.out" ] && grep -q "$message" "$log.err" || ok=0
  fi
  if [ -n "$max_kb" ] && [ "$rss_kb" != unknown ] && [ "$rss_kb" -gt "$max_kb" ]; then ok=0; fi
  if [ $ok -eq 1 ]; then
    echo "[       OK ] document: $what ($((SECONDS - start)) s, ${rss_kb} KB peak)"
  else
    echo "[  FAILED  ] document: $what: status $status, $(wc -c <"$log.out") bytes out, ${rss_kb} KB peak: $(head -c 300 "$log.err")"
    # Run at the end of a pipeline, in a subshell of its own: the failure is left in a file.
    : >"$log.failed"
  fi
  echo "COMPARISON | document, $what | status $status, ${rss_kb} KB peak, $(head -c 200 "$log.err" | tr -d '\r\n') | (du reads no documents) |" >>"$log"
}
{ gigabyte ' '; printf '{'; } | check_document "1 GB of spaces then {" 3 "EOF while parsing an object"
{ printf '{"schema-version":"2026-04-02","unit":"bytes","tree":{"name":"'; gigabyte 'a'
  printf '","size":-1,"children":[]}}'; } | check_document "1 GB name, negative size" 3 "expected u64"
# 10^8 opening brackets: one bit each while skipped, so far less than the 100 MB they take.
{ printf '{"schema-version":"2026-04-02","x":'; head -c 100000000 /dev/zero | tr '\0' '['; } |
  check_document "10^8 opening brackets" 3 "EOF while parsing a list" 100000
# A chain of a million nodes (35 MB), whole and cut short before its end.
million_levels() {
  printf '{"schema-version":"2026-04-02","unit":"bytes","tree":'
  yes '{"name":"n","size":1,"children":[' | head -n 1000000 | tr -d '\n'
  [ "$1" = whole ] || return 0
  printf '{"name":"leaf","size":1,"children":[]}'
  yes ']}' | head -n 1000000 | tr -d '\n'
  printf '}'
}
million_levels whole | check_document "1,000,000-level chain" 0 "" 1000000
million_levels cut | check_document "1,000,000-level chain, cut short" 3 "EOF while parsing a list" 1000000

# The same shapes as ncdu exports. Below the depth limit a level keeps no node, only its frame.
input=--ncdu-input
{ gigabyte ' '; printf '['; } | check_document "export: 1 GB of spaces then [" 3 "EOF while parsing a list"
{ printf '[1,2,{},[{"name":"'; gigabyte 'a'; printf '","asize":-1}]]'; } |
  check_document "export: 1 GB name, negative size" 3 "expected u64"
{ printf '[1,2,{},[{"name":"r","mode":'; head -c 100000000 /dev/zero | tr '\0' '['; } |
  check_document "export: 10^8 opening brackets" 3 "EOF while parsing a list" 100000
million_dirs() {
  printf '[1,2,{},'
  yes '[{"name":"n","asize":1},' | head -n 1000000 | tr -d '\n'
  [ "$1" = whole ] || return 0
  printf '{"name":"leaf","asize":1}'
  yes ']' | head -n 1000000 | tr -d '\n'
  printf ']'
}
million_dirs whole | check_document "export: 1,000,000-level chain" 0 "" 1000000
million_dirs cut | check_document "export: 1,000,000-level chain, cut short" 3 "EOF while parsing a value" 1000000
[ -e "$log.failed" ] && failed=1

echo
echo "| case | vorn | GNU du |"
echo "|---|---|---|"
grep '^COMPARISON' "$log" | sed 's/^COMPARISON //'
exit $failed
