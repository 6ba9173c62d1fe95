#!/usr/bin/env bash
# Scans of a tree served by latency_fs, the FUSE file system that gives each process at most
# K requests at a time, each after L microseconds, with nothing cached by the kernel: the
# limit one client node of a cluster file system meets at its metadata server. A process
# can reach at most K/L requests per second however many threads it runs; N processes can
# reach N times that. The script mounts the tree once and times, each on a fresh process:
#
#   vorn --threads=15 MOUNT, the scan floor (floor --threads 15) and du -s MOUNT, with their
#   entries and requests per second beside K/L;
#   MPI_CMD for N = 1, 2, 4, 8 processes, when MPI_CMD is set, with each N's rate beside N
#   times the rate of one process.
#
#   bench/fuse_scaling.sh [TREE]
#
# TREE (default /tmp/vorn-bench/utf8-100k when it exists, else a 100,000-entry tree made
# once with make-tree in FUSE_BENCH_DIR and kept for later runs) is only read.
# Environment:
#   MPI_CMD         the command of N processes, with {N} for N; the mount point is put
#                   where {MOUNT} is, or last (e.g. 'mpirun -n {N} build/release/vorn-mpi')
#   MPI_RANKS       the values of N (default "1 2 4 8")
#   K, L_US         latency_fs's --in-flight and --latency-us (default 8 and 500)
#   RUNS            timed runs of each command, the median is shown (default 3)
#   DU_RUNS         runs of du, which asks one request at a time (default 1: 2.5 minutes
#                   on the 100k tree)
#   FUSE_BENCH_DIR  where a tree is made when none is given (default /tmp/vorn-fuse-bench)
#   FUSE_BENCH_FILES  entries of that tree (default 100000)
#   VORN            the vorn binary (default: build/bench/vorn, built with latency_fs)
#   VORN_BENCH_TOOLS  where make-tree and floor are (default: ../shared/bench from the root,
#                   or ../../shared/bench from a worktree)
# The mount is made in a fresh directory and always unmounted, also when interrupted.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The shared tools sit beside the project's root, or beside the directory of its worktrees.
tools=${VORN_BENCH_TOOLS:-$root/../shared/bench}
[ -n "${VORN_BENCH_TOOLS:-}" ] || [ -d "$tools" ] || tools=$root/../../shared/bench
k=${K:-8}
l_us=${L_US:-500}
runs=${RUNS:-3}
du_runs=${DU_RUNS:-1}
ranks=${MPI_RANKS:-1 2 4 8}
scratch=${FUSE_BENCH_DIR:-/tmp/vorn-fuse-bench}
files=${FUSE_BENCH_FILES:-100000}

for tool in make-tree floor; do
  if [ ! -x "$tools/$tool" ]; then
    echo "fuse_scaling.sh: $tools/$tool not found; set VORN_BENCH_TOOLS" >&2
    exit 1
  fi
done
for tool in fusermount3 mountpoint du python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuse_scaling.sh: $tool is missing (fusermount3: apt-get install fuse3)" >&2
    exit 1
  fi
done
if [ ! -e /dev/fuse ]; then
  echo "fuse_scaling.sh: /dev/fuse does not exist here; FUSE cannot be mounted" >&2
  exit 1
fi

# The benchmarks' build (make bench), which needs scripts/install-bench-deps.
build=$root/build/bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=ON >/dev/null
cmake --build "$build" -j 8 --target latency_fs vorn >/dev/null
latency_fs=$build/latency_fs
vorn=${VORN:-$build/vorn}

tree=${1:-}
if [ -z "$tree" ]; then
  if [ -d /tmp/vorn-bench/utf8-100k ] && [ "$files" -eq 100000 ]; then
    tree=/tmp/vorn-bench/utf8-100k
  else
    tree=$scratch/tree-$files
    if [ ! -d "$tree" ]; then
      mkdir -p "$scratch"
      echo "# making $tree ($files entries)" >&2
      "$tools/make-tree" --files "$files" --seed 1 --bad-names 0 --bad-dir-names 0 --quiet \
        "$tree.part" >/dev/null
      mv "$tree.part" "$tree"
    fi
  fi
fi

work=$(mktemp -d /tmp/vorn-fuse-scaling.XXXXXX)
mnt=$work/mnt
report=$work/report
mkdir "$mnt"
daemon=
# Unmounts (the daemon then ends by itself; SIGTERM makes it unmount if fusermount3 cannot),
# then removes the scratch files one by one: nothing here recurses into the mount point.
cleanup() {
  if [ -n "$daemon" ] && kill -0 "$daemon" 2>/dev/null; then
    fusermount3 -u "$mnt" 2>/dev/null || kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  if grep -qs " $mnt " /proc/self/mountinfo; then
    fusermount3 -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  fi
  rm -f "$work"/{report,report.part,log,err,before,after,results}
  rmdir "$mnt" "$work" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Entries of the tree, and a check that it can be read, from the source itself.
entries=$("$tools/floor" "$tree" | sed -n 's/.*entries=\([0-9]*\).*/\1/p')

"$latency_fs" "$tree" "$mnt" --in-flight "$k" --latency-us "$l_us" --stats "$report" \
  2>"$work/log" &
daemon=$!
for _ in $(seq 200); do
  mountpoint -q "$mnt" && break
  kill -0 "$daemon" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
  sleep 0.05
done
mountpoint -q "$mnt" || { echo "fuse_scaling.sh: no mount after 10 s" >&2; exit 1; }

# snapshot FILE: the daemon's report as it is now (SIGUSR1 makes it write the file anew).
snapshot() {
  rm -f "$report"
  kill -USR1 "$daemon"
  for _ in $(seq 250); do [ -e "$report" ] && break; sleep 0.02; done
  cp "$report" "$1"
}

# ticks: all CPU time and the part the hypervisor took (steal), in /proc/stat's ticks. On a
# shared virtual machine a scan over FUSE wakes threads all the time, and each wake-up waits
# for the host when the host is busy.
ticks() { awk '/^cpu /{print $2+$3+$4+$5+$6+$7+$8+$9, $9}' /proc/stat; }

results=$work/results
: >"$results"
# timed LABEL PROCESSES RUNS CMD...: RUNS runs of CMD, each a line of $results with the
# requests of the processes it started (the clients new to the report).
timed() {
  local label=$1 procs=$2 n=$3
  shift 3
  local start end all0 all1 steal0 steal1
  for _ in $(seq "$n"); do
    snapshot "$work/before"
    read -r all0 steal0 < <(ticks)
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/err" || { echo "# $label failed:" >&2; cat "$work/err" >&2; exit 1; }
    end=$(date +%s%N)
    read -r all1 steal1 < <(ticks)
    snapshot "$work/after"
    python3 "$root/bench/fuse_report.py" run "$label" "$procs" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", (b - a) / 1e9}')" \
      "$(awk -v s=$((steal1 - steal0)) -v t=$((all1 - all0)) 'BEGIN{printf "%.3f", t ? s / t : 0}')" \
      "$work/before" "$work/after" >>"$results"
  done
}

echo "# latency_fs: K=$k requests at a time per process, L=$l_us us each:" \
  "at most $((k * 1000000 / l_us)) requests/s per process"
echo "# tree: $tree ($entries entries), $(nproc) cores, $(date -u +%F)"

timed "vorn --threads=15" 1 "$runs" "$vorn" --threads=15 "$mnt"
timed "floor --threads 15" 1 "$runs" "$tools/floor" --threads 15 "$mnt"
timed "du -s" 1 "$du_runs" du -s "$mnt"

if [ -n "${MPI_CMD:-}" ]; then
  for n in $ranks; do
    cmd=${MPI_CMD//\{N\}/$n}
    if [[ $cmd == *"{MOUNT}"* ]]; then cmd=${cmd//\{MOUNT\}/$mnt}; else cmd="$cmd $mnt"; fi
    # MPI_CMD is a command line of plain words, split as written.
    # shellcheck disable=SC2086
    timed "MPI N=$n" "$n" "$runs" $cmd
  done
fi

echo
python3 "$root/bench/fuse_report.py" table "$results" "$entries" "$k" "$l_us"
echo
echo "peak: most requests of one process in flight at once (at most K); late: mean delay of an"
echo "answer past the end of its booking (the machine's wake-up latency); steal: CPU time the"
echo "hypervisor took during the run. entries/s counts the tree's entries, requests/s the FUSE"
echo "requests of the run's processes; N is 1 but for the MPI rows."
if [ -z "${MPI_CMD:-}" ]; then
  echo
  echo "MPI: skipped (set MPI_CMD, e.g. MPI_CMD='mpirun -n {N} build/release/vorn-mpi')"
fi

fusermount3 -u "$mnt"
wait "$daemon" || true
daemon=
echo
echo "# daemon: $(head -1 "$report" 2>/dev/null || echo 'no report')"
