#!/usr/bin/env python3
"""Velloran against pocketsphinx_continuous on the same meeting, at several worker counts.

    python3 bench/velloran/cores.py --velloran BUILD/bin/Velloran --meeting M.wav
        --reference M.txt [--runs 3] [--long LONG.wav] [--every 0.025]

Each round runs `pocketsphinx_continuous -infile` on core 0, then Velloran on 1 worker
(`taskset -c 0`), 2, 4 and 8 (`taskset -c 0-(k-1)`) and all the cores this process may use
(rows beyond the cores there are dropped); the order of the Velloran rows turns by one every
round. The table gives, per row, the medians over the rounds of wall time, CPU time (user +
system of the program and every process it reaped), peak memory (the peak of the summed PSS
of the run's whole process tree, /proc/PID/smaps_rollup sampled every --every seconds), and
the median of the wall ratios to the same round's pocketsphinx_continuous, against the
targets 1.2/N and 1.5/N (one worker: 1.0 and 1.5). WER against the known text (wer.py); a
transcript is the same when Velloran's document is byte-identical in every run and at every
worker count. Then the long file (all cores, one run): its peak summed PSS against the
5-minute file's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)


def duration(path):
    return float(subprocess.check_output(["soxi", "-D", path], text=True))


def wer(reference, hypothesis):
    return float(subprocess.check_output([sys.executable, os.path.join(HERE, "wer.py"), reference, hypothesis],
                                         text=True))


def parse_cores(text):
    """"0-3,8" or "14-0" as a list of cores in that order."""
    cores = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        first, last = int(first), int(last or first)
        cores += range(first, last + 1) if first <= last else range(first, last - 1, -1)
    return cores


def shown_cores(chosen):
    """A set of cores as taskset takes it, consecutive ones as ranges: 0-3,8."""
    parts, run = [], []
    for core in sorted(chosen) + [None]:
        if run and (core is None or core != run[-1] + 1):
            parts.append(f"{run[0]}-{run[-1]}" if len(run) > 2 else ",".join(map(str, run)))
            run = []
        if core is not None:
            run.append(core)
    return ",".join(parts)


def cores_list(cores, k):
    return ",".join(str(c) for c in cores[:k])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--velloran", required=True)
    parser.add_argument("--meeting", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--long", help="a long recording: all cores once, peak memory")
    parser.add_argument("--every", type=float, default=0.025, help="memory sampling interval, s")
    parser.add_argument("--workers", default="1,2,4,8", help="worker counts besides all cores")
    parser.add_argument("--work", help="folder for the outputs (default: a new temporary one, kept)")
    parser.add_argument("--cores", help="the cores to use, in the order rows take them, e.g. 14-0 (default: "
                        "every available core, the lowest first)")
    args = parser.parse_args()

    cores = parse_cores(args.cores) if args.cores else sorted(os.sched_getaffinity(0))
    n = len(cores)
    counts = sorted({int(k) for k in args.workers.split(",") if 0 < int(k) < n} | {n})
    seconds = duration(args.meeting)
    work = args.work or tempfile.mkdtemp(prefix="velloran-cores-")
    os.makedirs(work, exist_ok=True)
    reference_command = ["taskset", "-c", str(cores[0]), "pocketsphinx_continuous", "-infile", args.meeting]

    def velloran(k, wav):
        return ["taskset", "-c", cores_list(cores, k), args.velloran, "transcribe", "--input", wav]

    rows = ["pocketsphinx_continuous"] + [f"velloran_{k}" for k in counts]
    results = {name: [] for name in rows}  # name: [(wall, cpu, pss_kb, processes, output path)]
    problems = []
    loads = [process_tree.load_average()]
    print(f"{seconds:.1f} s of audio, {n} cores, {args.runs} rounds; load average {loads[0]}", flush=True)

    def measure(name, command, wav):
        index = len(results[name])
        out = os.path.join(work, f"{name}.{index}.out")
        wall, cpu, pss, _, status = process_tree.run(command, memory=True, every=args.every, stdout_path=out)
        if status != 0:
            problems.append(f"{name} run {index + 1}: exit status {status}")
        if process_tree.run.last_survivors:
            problems.append(f"{name} run {index + 1}: processes left running after the end: "
                            f"{' '.join(map(str, process_tree.run.last_survivors))}")
        results[name].append((wall, cpu, pss, process_tree.run.last_processes, out, process_tree.run.last_interval))
        print(f"  {name}: wall {wall:.1f} s, CPU {cpu:.1f} s, peak PSS {pss / 1024:.0f} MB"
              f" ({process_tree.run.last_processes} processes, sampled every {1000 * process_tree.run.last_interval:.0f} ms),"
              f" status {status}", flush=True)

    for r in range(args.runs):
        print(f"round {r + 1}", flush=True)
        measure("pocketsphinx_continuous", reference_command, args.meeting)
        turn = r % len(counts)
        for k in counts[turn:] + counts[:turn]:
            measure(f"velloran_{k}", velloran(k, args.meeting), args.meeting)
        loads.append(process_tree.load_average())
        print(f"  load average {loads[-1]}", flush=True)

    def median(name, column):
        return statistics.median(run[column] for run in results[name])

    def ratio(name):
        return statistics.median(mine[0] / ref[0] for mine, ref in zip(results[name], results["pocketsphinx_continuous"]))

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    first = read(results[f"velloran_{counts[0]}"][0][4])
    print()
    print(f"Audio: {seconds:.1f} s; {n} cores available; {args.runs} rounds, medians; "
          f"load average at the start {loads[0]}, after each round {'; '.join(loads[1:])}")
    print()
    print("| program | wall s | CPU s | wall / pocketsphinx_continuous | target | must | x real time "
          "| peak summed PSS MB | processes | WER % | transcript |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for name in rows:
        wall, cpu, pss = median(name, 0), median(name, 1), median(name, 2)
        processes = max(run[3] for run in results[name])
        wers = sorted({wer(args.reference, run[4]) for run in results[name]})
        if name == "pocketsphinx_continuous":
            label, share, target, must = f"`pocketsphinx_continuous -infile` (core {cores[0]})", "1", "", ""
            same = "same in every run" if len({read(run[4]) for run in results[name]}) == 1 else "differs between runs"
        else:
            k = int(name.split("_")[1])
            label = f"`Velloran transcribe`, {k} core{'s' if k > 1 else ''}" + (" (all)" if k == n > 1 else "") + \
                f" (`taskset -c {shown_cores(cores[:k])}`)"
            share = f"{ratio(name):.3f}"
            target = f"{min(1.0, 1.2 / k):.3f}"
            must = f"{1.5 / k:.3f}"
            outputs = {read(run[4]) for run in results[name]}
            if len(outputs) > 1:
                same = "DIFFERS between runs"
            elif outputs != {first}:
                same = f"DIFFERS from {counts[0]} core"
            else:
                same = "identical" if name != f"velloran_{counts[0]}" else "(the one compared with)"
        print(f"| {label} | {wall:.1f} | {cpu:.1f} | {share} | {target} | {must} | {seconds / wall:.1f} "
              f"| {pss / 1024:.0f} | {processes} | {'/'.join(f'{w:.1f}' for w in wers)} | {same} |")
    intervals = [run[5] for name in rows for run in results[name]]
    print()
    print(f"memory sampled every {1000 * min(intervals):.0f} to {1000 * max(intervals):.0f} ms (asked: "
          f"{1000 * args.every:.0f} ms; a sample of a large tree takes longer)")
    spread = [run[0] for run in results["pocketsphinx_continuous"]]
    print()
    print(f"pocketsphinx_continuous wall over the rounds: {', '.join(f'{w:.1f}' for w in spread)} s "
          f"(spread {100 * (max(spread) - min(spread)) / statistics.median(spread):.0f} % of the median)")
    for name in rows[1:]:
        walls = ", ".join(f"{run[0]:.1f}" for run in results[name])
        print(f"{name} wall over the rounds: {walls} s")

    if args.long:
        long_seconds = duration(args.long)
        out = os.path.join(work, "long.out")
        wall, cpu, pss, _, status = process_tree.run(velloran(n, args.long), memory=True, every=args.every,
                                                     stdout_path=out)
        if status != 0:
            problems.append(f"long file: exit status {status}")
        if process_tree.run.last_survivors:
            problems.append(f"long file: processes left running after the end: "
                            f"{' '.join(map(str, process_tree.run.last_survivors))}")
        short = median(f"velloran_{n}", 2)
        print()
        print(f"Long file: {long_seconds:.0f} s of audio, all {n} cores, one run: wall {wall:.1f} s "
              f"({long_seconds / wall:.1f} x real time), CPU {cpu:.1f} s, peak summed PSS {pss / 1024:.0f} MB "
              f"({process_tree.run.last_processes} processes, sampled every {1000 * process_tree.run.last_interval:.0f} ms), "
              f"{pss / short:.2f} x the 5-minute file's "
              f"{short / 1024:.0f} MB (target at most 1.2)")
    for problem in problems:
        print("PROBLEM:", problem)
    print(f"load average at the end {process_tree.load_average()}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
