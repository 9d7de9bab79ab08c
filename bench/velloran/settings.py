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

With --chunks-from (a Velloran document of the same meeting), each setting is measured a
second way, the way Velloran decodes: the meeting cut into the utterances Velloran found
(between consecutive segments, halfway through the pause), each decoded whole by
`pocketsphinx_batch` (the whole utterance's cepstral mean, as Velloran's full-utterance
decoding), so that a setting is judged on the decoding it would change.
"""
import argparse
import json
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


MODEL = "/usr/share/pocketsphinx/model/en-us"
BATCH = ["pocketsphinx_batch", "-hmm", f"{MODEL}/en-us", "-lm", f"{MODEL}/en-us.lm.bin",
         "-dict", f"{MODEL}/cmudict-en-us.dict", "-adcin", "yes", "-cepext", ".raw"]


def cut_utterances(meeting, document, folder):
    """Cuts meeting (16 kHz mono) at halfway between the segments of a Velloran document into
    raw files in folder; returns the control file listing them in order."""
    with open(document, encoding="utf-8") as f:
        segments = json.load(f)["segments"]
    total = float(subprocess.check_output(["soxi", "-D", meeting], text=True))
    cuts = [0.0]
    for before, after in zip(segments, segments[1:]):
        cuts.append((before["endMs"] + after["startMs"]) / 2000.0)
    cuts.append(total)
    os.makedirs(folder, exist_ok=True)
    control = os.path.join(folder, "utterances.ctl")
    with open(control, "w") as ctl:
        for n, (start, end) in enumerate(zip(cuts, cuts[1:])):
            subprocess.run(["sox", meeting, "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed",
                            os.path.join(folder, f"u{n:04d}.raw"), "trim", f"{start:.3f}", f"={end:.3f}"],
                           check=True)
            ctl.write(f"u{n:04d}\n")
    return control


def hypothesis_text(path, plain):
    """pocketsphinx_batch's -hyp file ("words (id score)" a line) as plain text."""
    with open(path, encoding="utf-8") as f, open(plain, "w", encoding="utf-8") as out:
        for line in f:
            out.write(line.rsplit(" (", 1)[0] + "\n")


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
    parser.add_argument("--chunks-from", help="a Velloran document of the meeting: measure on its utterances too")
    args = parser.parse_args()

    available = sorted(os.sched_getaffinity(0))
    cores = parse_cores(args.cores) if args.cores else available[-6:]
    work = args.work or tempfile.mkdtemp(prefix="velloran-settings-")
    os.makedirs(work, exist_ok=True)
    seconds = float(subprocess.check_output(["soxi", "-D", args.meeting], text=True))
    start_load = process_tree.load_average()
    print(f"{seconds:.1f} s of audio; {len(SETTINGS)} settings, {args.runs} rounds, on cores "
          f"{','.join(map(str, cores))}; load average {start_load}", flush=True)

    modes = ["continuous"]
    if args.chunks_from:
        control = cut_utterances(args.meeting, args.chunks_from, os.path.join(work, "utterances"))
        with open(control) as f:
            utterances = len(f.read().split())
        print(f"{utterances} utterances cut from {args.chunks_from}", flush=True)
        modes.append("utterances")
    every = [(mode, i) for i in range(len(SETTINGS)) for mode in modes]
    jobs = []
    for r in range(args.runs):
        turn = (r * len(modes)) % len(every)
        jobs += [(r, key) for key in every[turn:] + every[:turn]]
    free = queue.Queue()
    for core in cores:
        free.put(core)
    results = {key: [] for key in every}  # (mode, i): [(wall, cpu, output path)]
    problems = []
    lock = threading.Lock()

    def one(r, key, core):
        mode, i = key
        label, extra = SETTINGS[i]
        out = os.path.join(work, f"{mode}{i}.{r}.txt")
        if mode == "continuous":
            command = ["taskset", "-c", str(core), "pocketsphinx_continuous", "-infile", args.meeting] + extra
            wall, cpu, _, _, status = process_tree.run(command, stdout_path=out)
        else:
            hyp = out + ".hyp"
            command = ["taskset", "-c", str(core)] + BATCH + ["-cepdir", os.path.dirname(control), "-ctl", control,
                                                              "-hyp", hyp] + extra
            wall, cpu, _, _, status = process_tree.run(command, stdout_path=os.devnull)
            if status == 0:
                hypothesis_text(hyp, out)
        with lock:
            results[key].append((wall, cpu, out))
            if status != 0:
                problems.append(f"{label} ({mode}) round {r + 1}: exit status {status}")
            print(f"  round {r + 1} {label} {mode} (core {core}): wall {wall:.1f} s, CPU {cpu:.1f} s, "
                  f"status {status}", flush=True)
        free.put(core)

    threads = []
    for r, key in jobs:
        core = free.get()
        thread = threading.Thread(target=one, args=(r, key, core))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()

    def wer(path):
        return float(subprocess.check_output([sys.executable, os.path.join(HERE, "wer.py"), args.reference, path],
                                             text=True))

    print()
    print(f"Audio: {seconds:.1f} s; {args.runs} rounds, medians; one core a run, {len(cores)} at once; "
          f"load average at the start {start_load}, at the end {process_tree.load_average()}")
    for mode in modes:
        base_wall = statistics.median(run[0] for run in results[(mode, 0)])
        base_cpu = statistics.median(run[1] for run in results[(mode, 0)])
        print()
        if mode == "continuous":
            print("`pocketsphinx_continuous -infile` on the meeting:")
        else:
            print(f"`pocketsphinx_batch` on the {utterances} utterances Velloran found, each decoded whole:")
        print()
        print("| settings | wall s | CPU s | wall / default | CPU / default | x real time | WER % | WER − default "
              "| walls over the rounds s |")
        print("|---|---|---|---|---|---|---|---|---|")
        base_wer = None
        for i, (label, _) in enumerate(SETTINGS):
            runs = results[(mode, i)]
            wall = statistics.median(run[0] for run in runs)
            cpu = statistics.median(run[1] for run in runs)
            wers = sorted({wer(run[2]) for run in runs})
            if base_wer is None:
                base_wer = wers[0]
            shown = f"{wers[0]:.1f}" if len(wers) == 1 else "/".join(f"{w:.1f}" for w in wers) + " (differs between runs)"
            walls = ", ".join(f"{run[0]:.1f}" for run in runs)
            print(f"| {label} | {wall:.1f} | {cpu:.1f} | {wall / base_wall:.2f} | {cpu / base_cpu:.2f} | "
                  f"{seconds / wall:.1f} | {shown} | {wers[0] - base_wer:+.1f} | {walls} |")
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
