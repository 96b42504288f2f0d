#!/usr/bin/env python3
"""Runs a command a few times and prints its best wall time, the CPU time and peak memory of
that run (the largest resident set of the processes it waited for), as one JSON line.

usage: measure.py REPEAT COMMAND [ARG...]
"""

import json
import os
import resource
import subprocess
import sys
import time


def run_once(command):
    read_end, write_end = os.pipe()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        # A fresh child: its RUSAGE_CHILDREN maximum covers only this command.
        os.close(read_end)
        child = subprocess.run(command, stdout=subprocess.DEVNULL)
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.write(write_end, json.dumps({"status": child.returncode, "maxrss_kib": usage.ru_maxrss}).encode())
        os._exit(0)
    os.close(write_end)
    _, _ = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    with os.fdopen(read_end) as pipe:
        child = json.loads(pipe.read())
    child["wall_s"] = wall
    child["cpu_s"] = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return child


def main():
    repeat = int(sys.argv[1])
    command = sys.argv[2:]
    best = None
    for _ in range(repeat):
        run = run_once(command)
        if run["status"] != 0:
            print(json.dumps({"error": f"exit status {run['status']}"}))
            return 0
        if best is None or run["wall_s"] < best["wall_s"]:
            best = {"wall_s": run["wall_s"], "cpu_s": run["cpu_s"], "peak_rss_mib": run["maxrss_kib"] / 1024}
    print(json.dumps(best))
    return 0


if __name__ == "__main__":
    sys.exit(main())
