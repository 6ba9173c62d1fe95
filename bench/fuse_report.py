#!/usr/bin/env python3
"""The figures of bench/fuse_scaling.sh from latency_fs's reports.

  fuse_report.py run LABEL PROCESSES SECONDS STEAL BEFORE AFTER
      one line for the results file: the requests of the clients that are in the report
      AFTER and not in BEFORE (the processes one timed run started), their peak in flight
      and how late their answers went, and the share of CPU time stolen during the run.
  fuse_report.py table RESULTS ENTRIES K L_US
      the medians of each command, and the MPI scaling when there are MPI rows.
"""
import sys


def clients(path):
    """The client lines of a report by id (a pid may come round again), as dictionaries of
    their key=value words."""
    out = {}
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith("client "):
            head, _, name = line.rstrip("\n").partition(" name=")
            words = dict(w.split("=", 1) for w in head.split()[1:])
            words["name"] = name
            out[words["id"]] = words
    return out


def run(label, procs, seconds, steal, before, after):
    old, new = clients(before), clients(after)
    mine = [c for key, c in new.items() if key not in old]
    requests = sum(int(c["requests"]) for c in mine)
    peak = max((int(c["peak_in_flight"]) for c in mine), default=0)
    late = sum(float(c["mean_late_us"]) * int(c["requests"]) for c in mine) / max(requests, 1)
    print(label, procs, seconds, requests, peak, len(mine), f"{late:.0f}", steal, sep="\t")


def table(results, entries, k, l_us):
    bound = k * 1e6 / l_us
    rows = {}
    for line in open(results):
        label, procs, secs, requests, peak, clients_, late, steal = line.rstrip("\n").split("\t")
        rows.setdefault(label, []).append(
            dict(secs=float(secs), requests=int(requests), peak=int(peak),
                 clients=int(clients_), late=float(late), steal=float(steal), procs=int(procs)))
    print(f"{'command':<20} {'median s':>9} {'entries/s':>10} {'requests':>9} "
          f"{'requests/s':>11} {'of N*K/L':>9} {'peak':>5} {'late us':>8} {'steal':>6}")
    medians = {}
    for label, rs in rows.items():
        m = sorted(rs, key=lambda r: r["secs"])[len(rs) // 2]
        medians[label] = m
        rate = m["requests"] / m["secs"]
        print(f"{label:<20} {m['secs']:9.2f} {entries / m['secs']:10.0f} {m['requests']:9d} "
              f"{rate:11.0f} {rate / (m['procs'] * bound):9.2f} {m['peak']:5d} "
              f"{m['late']:8.0f} {m['steal']:6.0%}")
        if max(r["peak"] for r in rs) > k:
            print(f"  !! {label}: a process had more than K={k} requests in flight")
        if min(r["clients"] for r in rs) < m["procs"]:
            print(f"  !! {label}: fewer processes asked than {m['procs']}")
        # Answers this late keep the asking threads waiting well past their bookings: with
        # too few threads left asking, the machine's wake-ups and not the slots set the rate
        # (bench/README.md).
        if m["late"] > l_us / 2 and rate < 0.9 * m["procs"] * bound:
            print(f"  !! {label}: answers came {m['late']:.0f} us late, more than L/2, and the"
                  f" rate fell short: the machine, not the slots, limited this run")
    mpi = [m for label, m in medians.items() if label.startswith("MPI")]
    if mpi:
        one = next((m for m in mpi if m["procs"] == 1), mpi[0])
        entries_one = entries / one["secs"] / one["procs"]
        requests_one = one["requests"] / one["secs"] / one["procs"]
        print()
        print("MPI: the rate of N processes / (N x the rate of one), of the tree's entries and")
        print("of the requests made")
        for m in mpi:
            rate, asked = entries / m["secs"], m["requests"] / m["secs"]
            print(f"  N={m['procs']}: {rate:8.0f} entries/s, {rate / (m['procs'] * entries_one):5.2f};"
                  f" {asked:8.0f} requests/s, {asked / (m['procs'] * requests_one):5.2f}")


if __name__ == "__main__":
    if sys.argv[1] == "run":
        run(*sys.argv[2:8])
    else:
        table(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
