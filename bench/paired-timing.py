#!/usr/bin/env python3
"""Paired timing of whole commands: runs each command in turn, RUNS times, and prints the median
wall time and CPU time (user + system, from wait4's nanosecond accounting, so short runs are not
rounded to 10 ms as GNU time's are) and the size of each command's output file.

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
    print(f"  median over {runs} paired runs:   wall        CPU       file")
    ranked = sorted(tools, key=lambda t: statistics.median(c for _, c in samples[t[0]]))
    for name, output, _ in ranked:
        wall = statistics.median(w for w, _ in samples[name]) * 1e3
        cpu = statistics.median(c for _, c in samples[name]) * 1e3
        size = os.path.getsize(output) / 1e6 if os.path.exists(output) else float("nan")
        print(f"  {name:28s} {wall:7.1f} ms {cpu:7.1f} ms {size:7.3f} MB")


if __name__ == "__main__":
    main()
