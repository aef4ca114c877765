#!/usr/bin/env python3
"""Paired timing of whole commands: runs each command in turn, RUNS times, and prints the median
wall time and CPU time (user + system, from wait4's nanosecond accounting, so short runs are not
rounded to 10 ms as GNU time's are) with the range seen, and the size of each command's output
file. Then how many times faster the first command was than each other one: the median of the
per-round ratios, which cancels most of the drift of a busy machine, with their range.

  paired-timing.py RUNS NAME=OUTPUT=COMMAND... (COMMAND split on blanks)
"""
import os
import statistics
import sys
import time


def main():
    runs = int(sys.argv[1])
    tools = []
    for spec in sys.argv[2:]:
        name, output, command = spec.split("=", 2)
        tools.append((name, output, command.split()))
    samples = {name: [] for name, _, _ in tools}
    devnull = os.open(os.devnull, os.O_WRONLY)
    for _ in range(runs):
        for name, _, command in tools:
            start = time.perf_counter()
            pid = os.posix_spawnp(command[0], command, os.environ,
                                  file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                                (os.POSIX_SPAWN_DUP2, devnull, 2)])
            _, status, usage = os.wait4(pid, 0)
            wall = time.perf_counter() - start
            if status != 0:
                print(f"  {name} failed (status {status})", file=sys.stderr)
            samples[name].append((wall, usage.ru_utime + usage.ru_stime))

    def spread(values, scale=1.0):
        return (f"{statistics.median(values) * scale:.1f} "
                f"({min(values) * scale:.1f}-{max(values) * scale:.1f})")

    print(f"  {f'medians of {runs} paired runs (range):':40s}"
          f"{'wall ms':24s}{'CPU ms':24s}file")
    ranked = sorted(tools, key=lambda t: statistics.median(c for _, c in samples[t[0]]))
    for name, output, _ in ranked:
        walls = [w for w, _ in samples[name]]
        cpus = [c for _, c in samples[name]]
        size = os.path.getsize(output) / 1e6 if os.path.exists(output) else float("nan")
        print(f"  {name:40s}{spread(walls, 1e3):23s} {spread(cpus, 1e3):23s} {size:.3f} MB")
    first = tools[0][0]
    for name, _, _ in tools[1:]:
        ratios = [[other[k] / mine[k] for mine, other in zip(samples[first], samples[name])]
                  for k in (0, 1)]
        wall, cpu = ({"median": statistics.median(r), "low": min(r), "high": max(r)}
                     for r in ratios)
        print(f"  {first} against {name}: "
              f"{wall['median']:.2f}x wall ({wall['low']:.2f}-{wall['high']:.2f}), "
              f"{cpu['median']:.2f}x CPU ({cpu['low']:.2f}-{cpu['high']:.2f})")


if __name__ == "__main__":
    main()
