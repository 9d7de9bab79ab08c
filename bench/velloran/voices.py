#!/usr/bin/env python3
"""Velloran against pocketsphinx_continuous on the real-voice sets (voices/make_sets.py): WER
of both on every recording and condition, the gap, where the words are put, wall time and
memory.

    python3 bench/velloran/voices.py --velloran BUILD/bin/Velloran --sets build/voices
        [--set tuning|heldout] [--conditions clean,phone,...] [--timed clean,words|all|none]
        [--jobs 6] [--work DIR] [--workers-check]

For every file of the set:
- the reference: `pocketsphinx_continuous -infile F -time yes` (one core, `taskset`) on the
  file decoded to 16 kHz mono 16-bit by FFmpeg (the tool reads nothing else; Velloran's reader
  makes the same of it). Its words and their times come from the -time lines. Its outputs
  are kept in the work folder and reused while the audio is the same (the engine is
  deterministic), run --jobs at a time on cores of their own;
- Velloran: `Velloran transcribe --input F` on all cores, one run at a time, its peak summed
  PSS sampled (bench/process_tree.py).
For the conditions in --timed the two run alternately, each timed alone (the reference on one
core, Velloran on all), and the wall ratio Velloran / reference is reported (target 1.2/N,
must 1.5/N).

Per file: WER of both against the plain reference (wer.py's words), the gap; tokens more than
100 ms outside the speech regions (NAME.regions.json: a token must lie inside one region
widened by 100 ms on each side), for both programs; for the words both wrote (matched by an
alignment of the two word sequences), the median and the 90th percentile of |Velloran's start
- the tool's start|. With --workers-check, Velloran's document on the first clean recording at
1, 2 and all workers must be byte-identical.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)
sys.path.insert(0, HERE)
from numbers_as_words import number_words  # noqa: E402  (Velloran writes numbers in digits)
from wer import distance  # noqa: E402

FILLERS = {"<s>", "</s>", "<sil>", "[noise]", "[speech]"}
TIME_LINE = re.compile(r"^(\S+) (\d+\.\d+) (\d+\.\d+) (\S+)$")


def norm(word):
    word = number_words(re.sub(r"\(\d+\)$", "", word.lower()))
    return re.sub(r"[^a-z' ]+", " ", word).split()


def words_of(text):
    return re.sub(r"[^a-z' ]+", " ", number_words(text).lower()).split()




def align(a, b):
    """Pairs (i, j) of equal words in a best alignment of the word lists a and b."""
    n, m = len(a), len(b)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        ai, row, above = a[i - 1], cost[i], cost[i - 1]
        for j in range(1, m + 1):
            row[j] = min(above[j] + 1, row[j - 1] + 1, above[j - 1] + (ai != b[j - 1]))
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        if cost[i][j] == cost[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            if a[i - 1] == b[j - 1]:
                pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif cost[i][j] == cost[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return pairs[::-1]


def cli_words(path):
    """[(word, startMs, endMs)] from pocketsphinx_continuous -time yes output."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = TIME_LINE.match(line.strip())
            if not m or m.group(1).lower() in FILLERS or m.group(1).startswith("++"):
                continue
            for w in norm(m.group(1)):
                found.append((w, round(1000 * float(m.group(2))), round(1000 * float(m.group(3)))))
    return found


def velloran_words(path):
    """[(word, startMs, endMs)] of a Velloran document's tokens."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    found = []
    for segment in document["segments"]:
        for token in segment["tokens"]:
            for w in words_of(token["text"]):
                found.append((w, token["startMs"], token["endMs"]))
    return found, words_of(document["text"])


def outside(words, regions, slack=100):
    """The words not inside one region widened by slack ms."""
    bad = []
    for w, start, end in words:
        if not any(r["startMs"] - slack <= start and end <= r["endMs"] + slack for r in regions):
            bad.append((w, start, end))
    return bad


def file_hash(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--velloran", required=True)
    parser.add_argument("--sets", required=True, help="the folder make_sets.py wrote")
    parser.add_argument("--set", default="heldout", choices=["tuning", "heldout"])
    parser.add_argument("--conditions", help="only these conditions (comma-separated; words for the word list)")
    parser.add_argument("--recordings", help="only these recordings (comma-separated, e.g. meeting1,words)")
    parser.add_argument("--names", help="only these files (comma-separated, e.g. meeting1-opus,words)")
    parser.add_argument("--timed", default="clean,words", help="conditions timed in alternating pairs, or all, none")
    parser.add_argument("--jobs", type=int, default=6, help="reference runs at once (untimed ones)")
    parser.add_argument("--work", help="folder for outputs and the reference's kept results")
    parser.add_argument("--workers-check", action="store_true", help="the document at 1, 2 and all workers")
    parser.add_argument("--details", action="store_true", help="list the tokens outside the speech")
    parser.add_argument("--reference-only", action="store_true", help="only run (and keep) the reference")
    parser.add_argument("--velloran-only", action="store_true", help="only run Velloran (and keep its outputs)")
    parser.add_argument("--reuse", action="store_true", help="take Velloran's kept outputs of this --tag where there")
    parser.add_argument("--tag", default="", help="a name for this build's outputs in the work folder")
    args = parser.parse_args()

    folder = os.path.join(args.sets, args.set)
    with open(os.path.join(folder, "set.json"), encoding="utf-8") as f:
        entries = json.load(f)
    if args.conditions:
        keep = set(args.conditions.split(","))
        entries = [e for e in entries if e["condition"] in keep]
    if args.recordings:
        keep = set(args.recordings.split(","))
        entries = [e for e in entries if e["recording"] in keep]
    if args.names:
        keep = set(args.names.split(","))
        entries = [e for e in entries if e["name"] in keep]
    work = args.work or os.path.join(tempfile.gettempdir(), f"velloran-voices-{args.set}")
    os.makedirs(work, exist_ok=True)
    cores = sorted(os.sched_getaffinity(0))
    n = len(cores)
    timed = {e["condition"] for e in entries} if args.timed == "all" else \
        set() if args.timed == "none" else set(args.timed.split(","))
    print(f"{args.set}: {len(entries)} files, {sum(e['seconds'] for e in entries):.0f} s of audio; {n} cores; "
          f"load average {process_tree.load_average()}", flush=True)

    # The reference's input: the file as 16 kHz mono 16-bit WAV.
    def cli_input(e):
        path = os.path.join(work, e["name"] + ".16k.wav")
        if not os.path.exists(path):
            subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-i", os.path.join(folder, e["audio"]), "-ar", "16000",
                            "-ac", "1", "-c:a", "pcm_s16le", path], check=True)
        return path

    def cli_command(e, core):
        return ["taskset", "-c", str(core), "pocketsphinx_continuous", "-infile", cli_input(e), "-time", "yes"]

    def cli_out(e):
        return os.path.join(work, f"{e['name']}.{file_hash(os.path.join(folder, e['audio']))}.cli")

    # Untimed reference runs, kept while the audio is the same.
    todo = [] if args.velloran_only else [e for e in entries if not os.path.exists(cli_out(e))]
    if todo:
        print(f"reference on {len(todo)} files, {args.jobs} at a time", flush=True)
        import queue
        free = queue.Queue()
        for core in list(reversed(cores))[:max(1, args.jobs)]:
            free.put(core)

        def one(e):
            core = free.get()
            try:
                out = cli_out(e)
                if os.path.exists(out):  # another run made it meanwhile
                    return e["name"], 0.0, 0
                wall, cpu, _, _, status = process_tree.run(cli_command(e, core), stdout_path=f"{out}.{os.getpid()}.part")
                if status == 0:
                    os.replace(f"{out}.{os.getpid()}.part", out)
                return e["name"], wall, status
            finally:
                free.put(core)

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for name, wall, status in pool.map(one, todo):
                print(f"  {name}: {wall:.1f} s, status {status}", flush=True)

    if args.reference_only:
        return 0
    velloran_cmd = lambda path, k=n: ["taskset", "-c", ",".join(map(str, cores[:k])), args.velloran, "transcribe",
                                      "--input", path]
    rows, problems = [], []
    for e in entries:
        audio = os.path.join(folder, e["audio"])
        out = os.path.join(work, e["name"] + (f".{args.tag}" if args.tag else "") + ".json")
        ref_wall = ref_cpu = cpu = None
        meta = out + ".meta"
        if args.reuse and os.path.exists(out) and os.path.exists(meta):
            with open(meta) as f:
                kept = json.load(f)
            wall, pss, status, ref_wall = kept[:4]
            cpu, ref_cpu = (kept[4:6] + [None, None])[:2]
        else:
            if e["condition"] in timed:
                ref_wall, ref_cpu, _, _, status = process_tree.run(cli_command(e, cores[-1]), stdout_path=out + ".timedcli")
            wall, cpu, pss, _, status = process_tree.run(velloran_cmd(audio), memory=True, every=0.025, stdout_path=out)
            if process_tree.run.last_survivors:
                problems.append(f"{e['name']}: processes left running")
            with open(meta, "w") as f:
                json.dump([wall, pss, status, ref_wall, cpu, ref_cpu], f)
        if status != 0:
            problems.append(f"{e['name']}: Velloran exit status {status}")
            continue
        if args.velloran_only:
            print(f"  {e['name']}: wall {wall:.1f} s, PSS {pss / 1024:.0f} MB", flush=True)
            continue
        with open(os.path.join(folder, e["name"] + ".txt"), encoding="utf-8") as f:
            reference = words_of(f.read())
        with open(os.path.join(folder, e["name"] + ".regions.json"), encoding="utf-8") as f:
            regions = json.load(f)
        cw = cli_words(cli_out(e))
        vw, vtext = velloran_words(out)
        wer_c = 100.0 * distance(reference, [w for w, _, _ in cw]) / max(1, len(reference))
        wer_v = 100.0 * distance(reference, vtext) / max(1, len(reference))
        out_v, out_c = outside(vw, regions), outside(cw, regions)
        pairs = align([w for w, _, _ in vw], [w for w, _, _ in cw])
        diffs = sorted(abs(vw[i][1] - cw[j][1]) for i, j in pairs)
        median = statistics.median(diffs) if diffs else 0
        p90 = diffs[int(0.9 * (len(diffs) - 1))] if diffs else 0
        rows.append(dict(name=e["name"], condition=e["condition"], seconds=e["seconds"], words=len(reference),
                         wer_c=wer_c, wer_v=wer_v, out_v=len(out_v), out_c=len(out_c), tokens=len(vw),
                         matched=len(pairs), median=median, p90=p90, wall=wall, ref_wall=ref_wall, pss=pss / 1024,
                         errors_c=distance(reference, [w for w, _, _ in cw]), errors_v=distance(reference, vtext)))
        r = rows[-1]
        print(f"  {e['name']}: WER tool {wer_c:.1f} Velloran {wer_v:.1f} ({wer_v - wer_c:+.1f}); outside "
              f"{r['out_v']}/{r['tokens']} (tool {r['out_c']}); start |diff| median {median:.0f} ms, p90 {p90:.0f}; "
              f"wall {wall:.1f} s" + (f" / {ref_wall:.1f} = {wall / ref_wall:.3f}" if ref_wall else "") +
              (f"; CPU {cpu:.1f} s" if cpu else "") + (f" / {ref_cpu:.1f}" if ref_cpu else "") +
              f"; PSS {pss / 1024:.0f} MB", flush=True)
        if args.details:
            for w, s, t in out_v:
                print(f"      outside: {w} {s}-{t}")

    print()
    print(f"Set {args.set}: Velloran on all {n} cores, pocketsphinx_continuous -time yes on one; load average "
          f"at the end {process_tree.load_average()}")
    print()
    print("| condition | files | words | WER tool % | WER Velloran % | gap | tokens > 100 ms outside the speech: "
          "Velloran / tool | start |diff| to the tool, median / p90 ms | wall / tool | peak summed PSS MB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    by = {}
    for r in rows:
        by.setdefault(r["condition"], []).append(r)
    order = ["clean", "phone", "mp3", "opus", "music", "babble", "tempo125", "tempo085", "silences", "stereo", "clipped",
             "words"]
    total_ref = total_c = total_v = 0
    for condition in sorted(by, key=lambda c: order.index(c) if c in order else 99):
        rs = by[condition]
        words = sum(r["words"] for r in rs)
        wc = 100.0 * sum(r["errors_c"] for r in rs) / words
        wv = 100.0 * sum(r["errors_v"] for r in rs) / words
        total_ref, total_c, total_v = total_ref + words, total_c + sum(r["errors_c"] for r in rs), \
            total_v + sum(r["errors_v"] for r in rs)
        ratios = [r["wall"] / r["ref_wall"] for r in rs if r["ref_wall"]]
        ratio = f"{statistics.median(ratios):.3f}" if ratios else ""
        med = statistics.median(r["median"] for r in rs)
        p90 = max(r["p90"] for r in rs)
        print(f"| {condition} | {len(rs)} | {words} | {wc:.1f} | {wv:.1f} | {wv - wc:+.1f}"
              f"{' (over +1.0)' if wv - wc > 1.0 else ''} | {sum(r['out_v'] for r in rs)} / {sum(r['out_c'] for r in rs)} "
              f"of {sum(r['tokens'] for r in rs)} | {med:.0f} / {p90:.0f} | {ratio} | {max(r['pss'] for r in rs):.0f} |")
    if total_ref:
        print(f"| all | {len(rows)} | {total_ref} | {100.0 * total_c / total_ref:.1f} | {100.0 * total_v / total_ref:.1f} "
              f"| {100.0 * (total_v - total_c) / total_ref:+.1f} | | | | |")
    print(f"\nwall ratio target 1.2/N = {1.2 / n:.3f}, must 1.5/N = {1.5 / n:.3f}; PSS must be at most 700 MB")
    if rows:
        above = sorted((r for r in rows if r["errors_v"] > r["errors_c"]), key=lambda r: r["wer_c"] - r["wer_v"])
        print(f"\nfiles where Velloran makes more errors than the tool: {len(above)} of {len(rows)}"
              + (" (WER tool / Velloran, difference): " if above else "")
              + ", ".join(f"{r['name']} {r['wer_c']:.1f} / {r['wer_v']:.1f} ({r['wer_v'] - r['wer_c']:+.1f})" for r in above))

    if args.workers_check:
        clean = next((e for e in entries if e["condition"] == "clean"), None)
        if clean:
            audio = os.path.join(folder, clean["audio"])
            documents = {}
            for k in sorted({1, 2, n}):
                path = os.path.join(work, f"{clean['name']}.workers{k}.json")
                process_tree.run(velloran_cmd(audio, k), stdout_path=path)
                with open(path, "rb") as f:
                    documents[k] = f.read()
            same = len(set(documents.values())) == 1
            print(f"document on {clean['name']} at {', '.join(map(str, documents))} workers: "
                  f"{'byte-identical' if same else 'DIFFERS'}")
            if not same:
                problems.append("the document differs between worker counts")
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
