#!/usr/bin/env python3
"""The engine's settings, measured: `pocketsphinx_continuous -infile` on the same meeting
with its default settings and with each setting below, WER and time against the default.

    python3 bench/velloran/settings.py --meeting M.wav --reference M.txt [--runs 3] [--cores 9-14]

Every run has one core of its own (`taskset -c C`), at most one run a core at once, on the
cores given (default: the last six this process may use); the runs of a round are started in
turn (the order turns by one every round), so every setting meets the same load and gets
every core in turn. The table gives the medians over the rounds of wall and CPU time (user +
system), their ratios to the default's medians, and the WER against the known text
(wer.py); the engine is deterministic, so the WER is the same in every run (the table says
so when it is not).
"""
import argparse
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)

WIDE = ["-beam", "1e-60", "-wbeam", "1e-50", "-pbeam", "1e-60"]
UNCAPPED = ["-maxhmmpf", "-1", "-maxwpf", "-1"]
SETTINGS = [  # (label, extra arguments); the first is the default the others are compared with
    ("default", []),
    ("`-fwdflat no`", ["-fwdflat", "no"]),
    ("`-fwdflat no -bestpath no`", ["-fwdflat", "no", "-bestpath", "no"]),
    ("`-maxhmmpf -1 -maxwpf -1`", UNCAPPED),
    ("`-beam 1e-60 -wbeam 1e-50 -pbeam 1e-60`", WIDE),
    ("`-fwdflat no` and the wider beams", ["-fwdflat", "no"] + WIDE),
    ("`-fwdflat no -maxhmmpf -1 -maxwpf -1`", ["-fwdflat", "no"] + UNCAPPED),
]


def parse_cores(text):
    cores = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores += range(int(first), int(last or first) + 1)
    return cores


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--meeting", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", help="cores to run on, e.g. 9-14 (default: the last six available)")
    parser.add_argument("--work", help="folder for the outputs (default: a new temporary one)")
    args = parser.parse_args()

    available = sorted(os.sched_getaffinity(0))
    cores = parse_cores(args.cores) if args.cores else available[-6:]
    work = args.work or tempfile.mkdtemp(prefix="velloran-settings-")
    os.makedirs(work, exist_ok=True)
    seconds = float(subprocess.check_output(["soxi", "-D", args.meeting], text=True))
    start_load = process_tree.load_average()
    print(f"{seconds:.1f} s of audio; {len(SETTINGS)} settings, {args.runs} rounds, on cores "
          f"{','.join(map(str, cores))}; load average {start_load}", flush=True)

    jobs = []
    for r in range(args.runs):
        turn = r % len(SETTINGS)
        jobs += [(r, i) for i in list(range(len(SETTINGS)))[turn:] + list(range(len(SETTINGS)))[:turn]]
    free = queue.Queue()
    for core in cores:
        free.put(core)
    results = {i: [] for i in range(len(SETTINGS))}  # i: [(wall, cpu, output path)]
    problems = []
    lock = threading.Lock()

    def one(r, i, core):
        label, extra = SETTINGS[i]
        out = os.path.join(work, f"setting{i}.{r}.txt")
        command = ["taskset", "-c", str(core), "pocketsphinx_continuous", "-infile", args.meeting] + extra
        wall, cpu, _, _, status = process_tree.run(command, stdout_path=out)
        with lock:
            results[i].append((wall, cpu, out))
            if status != 0:
                problems.append(f"{label} round {r + 1}: exit status {status}")
            print(f"  round {r + 1} {label} (core {core}): wall {wall:.1f} s, CPU {cpu:.1f} s, status {status}",
                  flush=True)
        free.put(core)

    threads = []
    for r, i in jobs:
        core = free.get()
        thread = threading.Thread(target=one, args=(r, i, core))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()

    def wer(path):
        return float(subprocess.check_output([sys.executable, os.path.join(HERE, "wer.py"), args.reference, path],
                                             text=True))

    base_wall = statistics.median(run[0] for run in results[0])
    base_cpu = statistics.median(run[1] for run in results[0])
    print()
    print(f"Audio: {seconds:.1f} s; {args.runs} rounds, medians; one core a run, {len(cores)} at once; "
          f"load average at the start {start_load}, at the end {process_tree.load_average()}")
    print()
    print("| settings | wall s | CPU s | wall / default | CPU / default | x real time | WER % | walls over the rounds s |")
    print("|---|---|---|---|---|---|---|---|")
    for i, (label, _) in enumerate(SETTINGS):
        wall = statistics.median(run[0] for run in results[i])
        cpu = statistics.median(run[1] for run in results[i])
        wers = sorted({wer(run[2]) for run in results[i]})
        shown = f"{wers[0]:.1f}" if len(wers) == 1 else "/".join(f"{w:.1f}" for w in wers) + " (differs between runs)"
        walls = ", ".join(f"{run[0]:.1f}" for run in results[i])
        print(f"| {label} | {wall:.1f} | {cpu:.1f} | {wall / base_wall:.2f} | {cpu / base_cpu:.2f} | "
              f"{seconds / wall:.1f} | {shown} | {walls} |")
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
