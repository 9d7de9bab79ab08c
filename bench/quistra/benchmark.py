#!/usr/bin/env python3
"""Quistra against the engine's own command line (`tesseract IMG -`) on the same images.

    python3 bench/quistra/benchmark.py [--runs N] [path/to/Quistra]

For each image the two programs run alternately, N times each (default 7; the first run
of a pair alternates too). The table gives the medians of wall time and CPU time (user +
system of the program and of every process it started and reaped: Quistra's engine
helper), and of peak memory, the summed PSS of the program's process tree (Quistra and
its helper) sampled in two more rounds of their own (bench/process_tree.py), their ratios, and
the word accuracy of each against the text the fixture script drew: words counted
order-free (a bag of words), "missed" the drawn words not found (missing or misread),
"extra" the words found that were not drawn (bullets read as letters, noise,
misreadings). The command line reads every page of a TIFF; Quistra reads the first.

Needs: tesseract-ocr, a built Quistra.
"""
import argparse
import base64
import collections
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(TOP, "tests", "text_recognition", "engines", "fixtures")
IMAGES = [  # (label, image file, kind)
    ("slide", os.path.join(FIXTURES, "slide.png"), "screen"),
    ("dark_code", os.path.join(FIXTURES, "dark_code.png"), "screen"),
    ("ui_12px", os.path.join(FIXTURES, "ui_12px.png"), "screen"),
    ("mixed_polarity", os.path.join(FIXTURES, "mixed_polarity.png"), "screen"),
    ("screenshot", os.path.join(TOP, "samples", "screenshot.png"), "screen"),
    ("multipage", os.path.join(FIXTURES, "multipage.tif"), "screen"),
    ("animated", os.path.join(FIXTURES, "animated.gif"), "screen"),
    ("exif_rotated", os.path.join(FIXTURES, "exif_rotated.jpg"), "screen"),
    ("tiff_oriented", os.path.join(FIXTURES, "tiff_oriented.tif"), "screen"),
    ("photo_page", os.path.join(FIXTURES, "photo_page.jpg"), "photo"),
    ("photo_board", os.path.join(FIXTURES, "photo_board.jpg"), "photo"),
    ("signs", os.path.join(FIXTURES, "signs.png"), "screen"),
    ("transparent", os.path.join(FIXTURES, "transparent.png"), "screen"),
    ("screenshot_rle8", os.path.join(FIXTURES, "screenshot_rle8.bmp"), "screen"),
]
# The drawn text of an image whose label is not its own.
LINES = {"screenshot_rle8": "screenshot"}


def drawn_words(label):
    words = []
    with open(os.path.join(FIXTURES, label + ".lines")) as f:
        for row in f:
            words += row.rstrip("\n").split("\t", 1)[1].split()
    return words


def timed(command, stdin_path, memory=False):
    """(wall s, cpu s, peak summed PSS KB, standard output, exit status)."""
    wall, cpu, pss, out, status = process_tree.run(command, stdin_path, memory=memory)
    return wall, cpu, pss, out.decode("utf-8", "replace"), status


def quistra_words(output):
    return [item["text"] for item in json.loads(output)["items"]]


def accuracy(found, drawn):
    found_bag, drawn_bag = collections.Counter(found), collections.Counter(drawn)
    missed = sum((drawn_bag - found_bag).values())
    extra = sum((found_bag - drawn_bag).values())
    return 100.0 * missed / len(drawn), 100.0 * extra / len(drawn)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quistra", nargs="?", default=os.path.join(TOP, "build", "bin", "Quistra"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--memory-runs", type=int, default=2)
    args = parser.parse_args()
    print(f"load average at the start: {process_tree.load_average()}")
    empty = tempfile.NamedTemporaryFile(delete=False)
    empty.close()
    rows = []
    for label, image, kind in IMAGES:
        with tempfile.NamedTemporaryFile("w", delete=False, suffix=".json") as request:
            with open(image, "rb") as f:
                request.write('{"image":"%s"}' % base64.b64encode(f.read()).decode())
        runs = {"q": [], "t": []}
        memory = {"q": [], "t": []}
        outputs, failed = {}, set()
        for i in range(args.runs + args.memory_runs):
            sampled = i >= args.runs
            order = ["q", "t"] if i % 2 == 0 else ["t", "q"]
            for who in order:
                if who == "q":
                    wall, cpu, pss, out, status = timed([args.quistra], request.name, sampled)
                else:
                    wall, cpu, pss, out, status = timed(["tesseract", image, "-"], empty.name, sampled)
                if sampled:
                    memory[who].append(pss)
                else:
                    runs[who].append((wall, cpu))
                outputs[who] = out
                if status != 0:
                    failed.add(who)
        os.unlink(request.name)
        med = {who: [statistics.median(r[k] for r in runs[who]) for k in range(2)] +
               [statistics.median(memory[who]) if memory[who] else 0] for who in runs}
        drawn = drawn_words(LINES.get(label, label))
        q_missed, q_extra = accuracy(quistra_words(outputs["q"]), drawn)
        t_missed, t_extra = accuracy(outputs["t"].split(), drawn)
        if failed:
            label += " (fails: " + ", ".join("Quistra" if who == "q" else "tesseract" for who in sorted(failed)) + ")"
        rows.append((label, kind, med, q_missed, q_extra, t_missed, t_extra, len(drawn)))
    os.unlink(empty.name)

    print(f"load average at the end: {process_tree.load_average()}")
    print(f"medians of {args.runs} alternating runs each (memory: {args.memory_runs} more, sampled); "
          "ratio = Quistra / tesseract\n")
    print("| image | words | wall Q / T (s) | wall ratio | CPU/wall Q | CPU/wall T | CPU ratio "
          "| peak PSS Q / T (MB) | PSS ratio | missed Q / T | extra Q / T |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for label, kind, med, q_missed, q_extra, t_missed, t_extra, n in rows:
        (qw, qc, qr), (tw, tc, tr) = med["q"], med["t"]
        print(f"| {label} ({kind}) | {n} | {qw:.2f} / {tw:.2f} | {qw / tw:.2f} | {qc / qw:.2f} | {tc / tw:.2f} "
              f"| {qc / tc:.2f} | {qr / 1024:.0f} / {tr / 1024:.0f} | {qr / tr if tr else 0:.2f} "
              f"| {q_missed:.1f} % / {t_missed:.1f} % | {q_extra:.1f} % / {t_extra:.1f} % |")


if __name__ == "__main__":
    sys.exit(main())
