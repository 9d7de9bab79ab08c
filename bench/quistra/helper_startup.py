#!/usr/bin/env python3
"""What running the engines in a helper costs Quistra: the same requests answered by a
Quistra that runs the engines in its own process (built from the commit before the
helper) and by this tree's Quistra, alternately, many times each.

    python3 bench/quistra/helper_startup.py [--runs N] [--in-process PATH] [--helper PATH]

The in-process Quistra, from the commit before the helper, in a folder of its own:

    mkdir -p build-base-src && git archive faaa1f4 | tar -x -C build-base-src
    bash build-base-src/scripts/build.sh build-base -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TESTS=OFF

For each request the table gives the medians of wall time and CPU time (user + system,
the helper's included) of both, the helper's extra time per request (the median of the
differences within each pair of runs, which run back to back and alternate which goes
first, so that a change in the machine's load moves both) and the ratio of the medians,
then the peak memory (summed PSS of the process tree) from a few more sampled runs. Requests: bytes that are no image (the helper starts, finds no
image, and is gone: start-up alone), a blank 1 x 1 image (the engine starts and finds
nothing), the committed screens, and the bundled screenshot as a 24-bit BMP of 1.5 MB
(the pipe carries a larger file).

Needs: a built Quistra of each kind, ImageMagick (for the BMP).
"""
import argparse
import base64
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(TOP, "tests", "text_recognition", "engines", "fixtures")
# A PNG of one white pixel.
BLANK_PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEAWk1v8QAAAABJRU5ErkJggg==")


def requests(folder):
    """(label, request file) for each case."""
    cases = [("no image", b"plain text, not an image"), ("blank 1x1 PNG", BLANK_PNG)]
    for label, path in [("screenshot 960x540 PNG", os.path.join(TOP, "samples", "screenshot.png")),
                        ("ui_12px 640x260 PNG", os.path.join(FIXTURES, "ui_12px.png")),
                        ("slide 1280x720 PNG", os.path.join(FIXTURES, "slide.png")),
                        ("photo_page 1100x760 JPEG", os.path.join(FIXTURES, "photo_page.jpg"))]:
        with open(path, "rb") as f:
            cases.append((label, f.read()))
    bmp = os.path.join(folder, "screenshot.bmp")
    subprocess.run(["convert", os.path.join(TOP, "samples", "screenshot.png"), "-type", "truecolor",
                    "BMP3:" + bmp], check=True)
    with open(bmp, "rb") as f:
        cases.append(("screenshot as 24-bit BMP (1.5 MB)", f.read()))
    files = []
    for i, (label, data) in enumerate(cases):
        path = os.path.join(folder, f"request{i}.json")
        with open(path, "w") as f:
            f.write('{"image":"%s"}' % base64.b64encode(data).decode())
        files.append((label, path))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--in-process", default=os.path.join(TOP, "build-base", "bin", "Quistra"))
    parser.add_argument("--helper", default=os.path.join(TOP, "build", "bin", "Quistra"))
    args = parser.parse_args()
    programs = {"in": args.in_process, "helper": args.helper}
    print(f"load average at the start: {process_tree.load_average()}")
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for label, request in requests(folder):
            wall = {"in": [], "helper": []}
            cpu = {"in": [], "helper": []}
            pss = {"in": [], "helper": []}
            outputs = {}
            for i in range(args.runs + args.memory_runs):
                sampled = i >= args.runs
                for who in (["in", "helper"] if i % 2 == 0 else ["helper", "in"]):
                    w, c, p, out, _ = process_tree.run([programs[who]], request, memory=sampled)
                    if sampled:
                        pss[who].append(p)
                    else:
                        wall[who].append(w)
                        cpu[who].append(c)
                    outputs[who] = out
            same = "same" if outputs["in"] == outputs["helper"] else "differs"
            med = {k: (statistics.median(wall[k]), statistics.median(cpu[k]), statistics.median(pss[k]))
                   for k in programs}
            extra = (statistics.median(h - i for h, i in zip(wall["helper"], wall["in"])),
                     statistics.median(h - i for h, i in zip(cpu["helper"], cpu["in"])))
            rows.append((label, med, extra, same))
    print(f"load average at the end: {process_tree.load_average()}")
    print(f"medians of {args.runs} alternating runs each (memory: {args.memory_runs} more, sampled)\n")
    print("| request | wall in-process / helper (ms) | helper's extra wall (ms) | wall ratio "
          "| CPU in-process / helper (ms) | extra CPU (ms) | peak PSS in-process / helper (MB) | answer |")
    print("|---|---|---|---|---|---|---|---|")
    for label, med, (extra_wall, extra_cpu), same in rows:
        (iw, ic, ip), (hw, hc, hp) = med["in"], med["helper"]
        print(f"| {label} | {1000 * iw:.1f} / {1000 * hw:.1f} | {1000 * extra_wall:+.1f} | {hw / iw:.3f} "
              f"| {1000 * ic:.1f} / {1000 * hc:.1f} | {1000 * extra_cpu:+.1f} | {ip / 1024:.0f} / {hp / 1024:.0f} "
              f"| {same} |")


if __name__ == "__main__":
    sys.exit(main())
