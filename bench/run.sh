#!/usr/bin/env bash
# Whole-run benchmark: vorn beside GNU du, gdu and the practical floor of a parallel scan, on
# generated trees with a warm cache. Prints medians and ratios measured in the same run.
#
#   bench/run.sh [TREE_DIR]        (or VORN_BENCH_DIR=TREE_DIR bench/run.sh)
#
# TREE_DIR (default /tmp/vorn-bench) receives the trees, made once and reused:
#   utf8-1m    1,000,000 entries (make-tree --files 1000000 --seed 1, all names UTF-8, so
#              that the JSON document can be written), about a minute and 5.5 GB;
#   utf8-100k  100,000 entries of the same mix, for the chart's time per row.
# Environment:
#   VORN              the binary to measure (default: build/release/vorn, built if missing)
#   VORN_BENCH_TOOLS  where make-tree and floor are (default: ../shared/bench from the root,
#                     or from the main checkout when run from a git worktree)
#   VORN_BENCH_FILES  entries of the large tree (default 1000000)
#   RUNS              hyperfine runs per command (default 10; 5 for the one-thread and
#                     scaling sections, whose runs take seconds: SLOW_RUNS)
#   SECTIONS          which parts to run (default "targets chart json one scaling options
#                     exclude render input ncdu memory")
# Needs hyperfine, gdu, GNU du and GNU time: scripts/install-bench-deps installs them
# (Debian: apt-get install hyperfine gdu time).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-${VORN_BENCH_DIR:-/tmp/vorn-bench}}
# A git worktree outside the project's folder finds the tools beside the main checkout.
default_tools=$root/../shared/bench
if [[ ! -d $default_tools ]] && common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
  default_tools=$(dirname "$common")/../shared/bench
fi
tools=${VORN_BENCH_TOOLS:-$default_tools}
files=${VORN_BENCH_FILES:-1000000}
runs=${RUNS:-10}
slow_runs=${SLOW_RUNS:-5}
sections=${SECTIONS:-targets chart json one scaling options exclude render input ncdu memory}
cores=$(nproc)

for tool in hyperfine gdu du /usr/bin/time python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "run.sh: $tool is missing; run scripts/install-bench-deps (as root)" >&2
    exit 1
  fi
done
for tool in make-tree floor; do
  if [ ! -x "$tools/$tool" ]; then
    echo "run.sh: $tools/$tool not found; set VORN_BENCH_TOOLS" >&2
    exit 1
  fi
done
floor=$tools/floor

vorn=${VORN:-$root/build/release/vorn}
if [ -z "${VORN:-}" ]; then
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
  cmake --build "$root/build/release" -j "$cores" >/dev/null
fi

mkdir -p "$dir"
big=$dir/utf8-$((files / 1000))k
[ "$files" -eq 1000000 ] && big=$dir/utf8-1m
small=$dir/utf8-100k
make_tree() {  # dest entries
  if [ ! -d "$1" ]; then
    echo "# making $1 ($2 entries)" >&2
    "$tools/make-tree" --files "$2" --seed 1 --bad-names 0 --bad-dir-names 0 --quiet "$1.part" >/dev/null
    mv "$1.part" "$1"
  fi
}
make_tree "$big" "$files"
make_tree "$small" 100000
doc=$dir/$(basename "$big").json
"$vorn" --min-ratio=0 --max-depth=inf --json-output "$big" >"$doc"

warm() { for t in "$@"; do "$floor" "$t" >/dev/null; "$floor" "$t" >/dev/null; done; }
warm "$big" "$small"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# bench NAME CMD... : hyperfine over the commands (no shell), then a table of medians and of
# ratios against the first command.
bench() {
  local name=$1 runs=$runs
  shift
  case $name in one-thread | *scaling) runs=$slow_runs ;; esac
  echo
  echo "## $name"
  if ! hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$results/$name.json" \
    "$@" >"$results/$name.log" 2>&1; then
    cat "$results/$name.log" >&2
    exit 1
  fi
  python3 - "$results/$name.json" <<'EOF'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
base = rs[0]["median"]
for r in rs:
    print(f"{r['median']:8.3f} s  {r['median'] / base:5.2f}x  (min {r['min']:.3f}, "
          f"max {r['max']:.3f})  {r['command']}")
EOF
}

# peak_kib CMD... : the median peak RSS of three runs in KiB, with /usr/bin/time.
peak_kib() {
  local kib=()
  for _ in 1 2 3; do
    # The program's own standard error may end without a line feed ("\r\r"): keep digits.
    kib+=("$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | tr -cd '0-9')")
  done
  printf '%s\n' "${kib[@]}" | sort -n | sed -n 2p
}

# peak NAME CMD... : peak_kib printed in MiB beside its name.
peak() {
  local label=$1
  shift
  peak_kib "$@" | awk -v l="$label" '{printf "%8.1f MiB  %s\n", $1 / 1024, l}'
}

echo "# $("$vorn" --version 2>/dev/null | head -1) on $cores cores, $(date -u +%F)"
echo "# large tree: $big ($("$floor" "$big"))"

for section in $sections; do
  case $section in
    targets)
      # The figures the performance work aims at, all from this one run.
      bench targets "$floor $big" "$vorn $big" \
        "$vorn --min-ratio=0 --max-depth=inf --json-output $big" \
        "$vorn --deduplicate-hardlinks $big"
      # The cost of -H is a few percent, less than back-to-back batches drift under load: the
      # two commands take turns instead, one run each per round (the first round a warm-up).
      python3 - "$runs" "$vorn" "$big" >"$results/targets-dedup" <<'EOF'
import statistics, subprocess, sys, time
rounds, vorn, tree = int(sys.argv[1]), sys.argv[2], sys.argv[3]
times = {"plain": [], "dedup": []}
for _ in range(rounds + 1):
    for name, extra in (("plain", []), ("dedup", ["--deduplicate-hardlinks"])):
        start = time.perf_counter()
        subprocess.run([vorn, *extra, tree], stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
print(statistics.median(times["plain"][1:]), statistics.median(times["dedup"][1:]))
EOF
      hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$results/targets-input.json" \
        "$vorn --json-input < $doc" >"$results/targets-input.log" 2>&1 ||
        { cat "$results/targets-input.log" >&2; exit 1; }
      {
        echo "floor $(peak_kib "$floor" "$big")"
        echo "chart $(peak_kib "$vorn" "$big")"
        echo "document $(peak_kib "$vorn" --min-ratio=0 --max-depth=inf --json-output "$big")"
        echo "gdu $(peak_kib gdu -n -o /dev/null "$big")"
      } >"$results/targets-peaks"
      python3 - "$results/targets.json" "$results/targets-input.json" \
        "$results/targets-peaks" "$results/targets-dedup" <<'EOF'
import json, sys
m = [r["median"] for r in json.load(open(sys.argv[1]))["results"]]
floor, chart, document, dedup = m
reading = json.load(open(sys.argv[2]))["results"][0]["median"]
plain_turns, dedup_turns = map(float, open(sys.argv[4]).read().split())
peaks = {}
for line in open(sys.argv[3]):
    name, _, kib = line.partition(" ")
    peaks[name] = int(kib) / 1024 if kib.strip().isdigit() else float("nan")
rows = [
    ("default chart / floor", f"{chart / floor:.2f}x", "<= 1.00x"),
    ("whole-tree document / floor", f"{document / floor:.2f}x", "<= 1.20x"),
    ("--deduplicate-hardlinks / default chart", f"{dedup_turns / plain_turns - 1:+.1%}",
     "<= +5 %"),
    ("  the same, back-to-back batches", f"{dedup / chart - 1:+.1%}", ""),
    ("--json-input of the document", f"{reading:.3f} s", "<= 0.5 s"),
    ("peak, default chart", f"{peaks['chart']:.1f} MiB", "<= 20 MiB"),
    ("peak, whole-tree document", f"{peaks['document']:.1f} MiB", "<= 56 MiB"),
    ("peak, floor / gdu -n -o /dev/null", f"{peaks['floor']:.1f} / {peaks['gdu']:.1f} MiB", ""),
]
print()
for name, value, goal in rows:
    print(f"  {name:42s} {value:>18s}   {goal}")
EOF
      ;;
    chart)
      bench chart "$floor $big" "$vorn $big" "gdu -n -s $big" ;;
    json)
      bench json "$floor $big" "$vorn --min-ratio=0 --max-depth=inf --json-output $big" \
        "gdu -n -o /dev/null $big" ;;
    one)
      bench one-thread "$floor --threads 1 $big" "$vorn --threads=1 $big" "du -s -l $big" ;;
    scaling)
      counts=(1 2 4 8)
      [ "$cores" -gt 8 ] && counts+=("$cores")
      cmds=()
      for n in "${counts[@]}"; do cmds+=("$vorn --threads=$n $big"); done
      bench scaling "${cmds[@]}"
      cmds=()
      for n in "${counts[@]}"; do cmds+=("$floor --threads $n $big"); done
      bench floor-scaling "${cmds[@]}" ;;
    options)
      bench options "$vorn $big" "$vorn --deduplicate-hardlinks $big" "$vorn --progress $big" ;;
    exclude)
      # Ten patterns that leave nothing out of the tree, so that only their cost is measured:
      # six matched against names, four against paths (every directory's path is made).
      ten="--exclude=__pycache__ --exclude=*~ --exclude=*.swp --exclude=target --exclude=*.bak"
      ten+=" --exclude=CVS --exclude=build/gen --exclude=/nonexistent/x --exclude=core.[0-9]*"
      ten+=" --exclude=obj/Debug"
      bench exclude "$vorn $big" "$vorn $ten $big" "$vorn --exclude-caches $big" \
        "$vorn --exclude-hidden $big" "$floor $big"
      bench item-count "$vorn --quantity=block-size $big" "$vorn --quantity=item-count $big" \
        "$floor $big" ;;
    render)
      # Every node a row: the time beyond the scan should grow with the rows alone.
      bench render "$vorn --max-depth=inf $small" "$vorn --min-ratio=0 --max-depth=inf $small" \
        "$vorn --max-depth=inf $big" "$vorn --min-ratio=0 --max-depth=inf $big"
      python3 - "$results/render.json" <<'EOF'
import json, sys
m = [r["median"] for r in json.load(open(sys.argv[1]))["results"]]
small, big = m[1] - m[0], m[3] - m[2]
print(f"chart of every row: {small:.3f} s for 100k rows, {big:.3f} s for 1M rows "
      f"({big / small:.1f}x for 10x the rows)")
EOF
      ;;
    input)
      echo
      echo "## json-input (through a shell for the redirection)"
      hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$results/input.json" \
        "$vorn --json-input < $doc" "$vorn --min-ratio=0 --max-depth=inf $big" \
        >"$results/input.log" 2>&1 || { cat "$results/input.log" >&2; exit 1; }
      python3 - "$results/input.json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['median']:8.3f} s  {r['command']}")
EOF
      ;;
    ncdu)
      # The ncdu export beside vorn's own document and gdu's export; then the export read back
      # beside the document read back (through a shell for the redirection), with the default
      # chart and with every entry a row, unsorted, as the document is drawn.
      ncdu_export=$dir/$(basename "$big").ncdu.json
      "$vorn" --ncdu-output "$big" >"$ncdu_export"
      bench ncdu-output "$vorn --min-ratio=0 --max-depth=inf --json-output $big" \
        "$vorn --ncdu-output $big" "gdu -n -o /dev/null $big" "$floor $big"
      echo
      echo "## ncdu-input (through a shell for the redirection)"
      hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$results/ncdu-input.json" \
        "$vorn --json-input < $doc" "$vorn --ncdu-input < $ncdu_export" \
        "$vorn --ncdu-input --min-ratio=0 --max-depth=inf --no-sort < $ncdu_export" \
        >"$results/ncdu-input.log" 2>&1 || { cat "$results/ncdu-input.log" >&2; exit 1; }
      python3 - "$results/ncdu-input.json" <<'EOF'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
base = rs[0]["median"]
for r in rs:
    print(f"{r['median']:8.3f} s  {r['median'] / base:5.2f}x  {r['command']}")
EOF
      peak "vorn --ncdu-output $big" "$vorn" --ncdu-output "$big"
      peak "vorn --ncdu-input < $ncdu_export" sh -c "exec '$vorn' --ncdu-input < '$ncdu_export'" ;;
    memory)
      echo
      echo "## peak memory (median of three)"
      peak "floor $big" "$floor" "$big"
      peak "vorn $big" "$vorn" "$big"
      peak "vorn --deduplicate-hardlinks $big" "$vorn" --deduplicate-hardlinks "$big"
      peak "vorn --max-depth=inf $big (culled while scanning, every level)" "$vorn" \
        --max-depth=inf "$big"
      peak "vorn --min-ratio=0 $big (every node of the first ten levels)" "$vorn" \
        --min-ratio=0 "$big"
      peak "vorn --min-ratio=0 --max-depth=inf --json-output $big (the whole tree)" "$vorn" \
        --min-ratio=0 --max-depth=inf --json-output "$big"
      peak "vorn --json-input < $doc" sh -c "exec '$vorn' --json-input < '$doc'"
      peak "gdu -n -s $big" gdu -n -s "$big"
      peak "gdu -n -o /dev/null $big" gdu -n -o /dev/null "$big" ;;
    *)
      echo "run.sh: unknown section $section" >&2
      exit 1 ;;
  esac
done
