"""Runs one program the way the benchmarks measure it: wall time, CPU time (user + system of
the program and every descendant it reaped, from wait4) and, when asked, peak memory as the
summed PSS of its whole process tree (the program, its helpers and their workers), sampled
from /proc/PID/smaps_rollup of every process in the tree every few milliseconds. PSS shares
each page among the processes that map it, so a library or a model mapped by several
processes of the tree counts once.

The tree is followed through the children of every thread (/proc/PID/task/*/children), since
a process started from another thread than the main one is listed under that thread. A
process that leaves the tree (its parent gone before it) is no longer counted.

Sampling costs time of its own (reading smaps_rollup walks the page tables of the process):
take timings from runs without it, or sample no more often than the run needs.

Used by bench/quistra/*.py and bench/velloran/*.py (import it with bench/ on sys.path).
"""
import os
import subprocess
import threading
import time


def _children(pid):
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def tree(pid):
    """The pids of pid and all its descendants now (pid first)."""
    pids, seen, todo = [], set(), [pid]
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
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


def _start_time(pid):
    """The process's start time in clock ticks since boot (/proc/PID/stat field 22), or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def summed_pss_kb(pid, seen=None):
    """(summed PSS of the tree of pid in KB, number of processes in it). With seen (a dict),
    every process found is recorded in it with its start time."""
    pids = tree(pid)
    if seen is not None:
        for p in pids:
            if p not in seen:
                seen[p] = _start_time(p)
    return sum(_pss_kb(p) for p in pids), len(pids)


def survivors(seen, root):
    """The processes of seen other than root that still run (the same process: the same
    start time), zombies left out: what a run left behind."""
    alive = []
    for pid, started in seen.items():
        if pid == root or started is None or _start_time(pid) != started:
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except (OSError, IndexError):
            continue
        alive.append(pid)
    return alive


def run(command, stdin_path=None, memory=False, every=0.003, stdout_path=None):
    """Runs command to its end: (wall s, cpu s, peak summed PSS KB or 0, standard output
    bytes, exit status). Standard input is stdin_path (or /dev/null), standard error is
    discarded; standard output is returned, or written to stdout_path (then b"" is
    returned). With memory, the tree is sampled every `every` seconds, or as often as a
    sample's own time allows; the largest number of processes seen at once, the mean
    interval between samples (s) and the pids of the tree's processes still running 0.2 s
    after the program ended (orphans) are in the attributes run.last_processes,
    run.last_interval and run.last_survivors. (With standard output returned, an orphan
    that holds it open makes run wait for it.)"""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    try:
        started = time.perf_counter()
        process = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
        out = []
        reader = None
        if stdout_path is None:
            reader = threading.Thread(target=lambda: out.append(process.stdout.read()))
            reader.start()
        peak = [0, 0, 0]  # summed PSS KB, processes, samples
        seen = {}
        done = threading.Event()

        def sample():
            while not done.is_set():
                began = time.perf_counter()
                kb, count = summed_pss_kb(process.pid, seen)
                peak[0] = max(peak[0], kb)
                peak[1] = max(peak[1], count)
                peak[2] += 1
                # Every `every` seconds from start to start; a sample that takes longer
                # (smaps_rollup of a large process) is followed by a short rest.
                done.wait(max(0.005, every - (time.perf_counter() - began)))

        sampler = threading.Thread(target=sample) if memory else None
        if sampler:
            sampler.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        done.set()
        if sampler:
            sampler.join()
        if reader:
            reader.join()
            process.stdout.close()
    finally:
        if stdin_path:
            stdin.close()
        if stdout_path:
            stdout.close()
    run.last_processes = peak[1]
    if memory:
        time.sleep(0.2)  # a process that ends with the run has had time to go
        run.last_survivors = survivors(seen, process.pid)
    else:
        run.last_survivors = []
    run.last_interval = wall / peak[2] if peak[2] else 0.0
    return wall, usage.ru_utime + usage.ru_stime, peak[0], out[0] if out else b"", process.returncode


run.last_processes = 0
run.last_interval = 0.0
run.last_survivors = []


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


if __name__ == "__main__":
    # python3 process_tree.py PROGRAM STDIN OUTPUT: the program's standard output into
    # OUTPUT, and "peak_summed_pss_kb wall_s" printed.
    # python3 process_tree.py --out OUTPUT [--every S] -- COMMAND ARGS...: the same for a
    # command with arguments and no input, sampled every S seconds (default 0.025), and
    # "peak_summed_pss_kb wall_s exit_status most_processes" printed.
    import sys
    if sys.argv[1] == "--out":
        output, every = sys.argv[2], 0.025
        rest = sys.argv[3:]
        if rest[0] == "--every":
            every, rest = float(rest[1]), rest[2:]
        if rest[0] == "--":
            rest = rest[1:]
        wall, _, peak, _, status = run(rest, memory=True, every=every, stdout_path=output)
        print(peak, f"{wall:.2f}", status, run.last_processes)
    else:
        wall, _, peak, out, _ = run([sys.argv[1]], sys.argv[2], memory=True)
        with open(sys.argv[3], "wb") as f:
            f.write(out)
        print(peak, f"{wall:.2f}")
