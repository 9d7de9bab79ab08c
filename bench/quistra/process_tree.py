"""Runs one program the way the Quistra benchmarks measure it: wall time, CPU time (user +
system of the program and every descendant it reaped, from wait4) and, when asked, peak
memory as the summed PSS of its whole process tree (the program and its helper), sampled
from /proc/PID/smaps_rollup every few milliseconds. PSS shares each page among the
processes that map it, so a library mapped by both Quistra and its helper counts once.

Sampling costs time of its own: take timings from runs without it.
"""
import os
import subprocess
import threading
import time


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def _tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo.extend(_children(p))
    return pids


def _pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(command, stdin_path, memory=False, every=0.003):
    """(wall s, cpu s, peak summed PSS KB or 0, standard output bytes, exit status)."""
    with open(stdin_path, "rb") as stdin:
        started = time.perf_counter()
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = []
        reader = threading.Thread(target=lambda: out.append(process.stdout.read()))
        reader.start()
        peak = [0]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], sum(_pss_kb(p) for p in _tree(process.pid)))
                time.sleep(every)

        sampler = threading.Thread(target=sample) if memory else None
        if sampler:
            sampler.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        done.set()
        if sampler:
            sampler.join()
        reader.join()
        process.stdout.close()
    return wall, usage.ru_utime + usage.ru_stime, peak[0], out[0] if out else b"", process.returncode


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


if __name__ == "__main__":
    # python3 process_tree.py PROGRAM STDIN OUTPUT: the program's standard output into
    # OUTPUT, and "peak_summed_pss_kb wall_s" printed.
    import sys
    wall, _, peak, out, _ = run([sys.argv[1]], sys.argv[2], memory=True)
    with open(sys.argv[3], "wb") as f:
        f.write(out)
    print(peak, f"{wall:.2f}")
