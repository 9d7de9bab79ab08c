#!/usr/bin/env python3
"""Quistra against `tesseract IMG -` on the screen sets: words, boxes, time and memory, per
image and pooled, the tuning set and the held-out set apart.

    python3 bench/quistra/screens.py [--set tuning|heldout] [--only NAME ...] [--runs N]
                                     [--words-only] [--json OUT] [path/to/Quistra]
    python3 bench/quistra/screens.py --from-json OUT      # the report of a saved run

--words-only reads each image once with each program, untimed: the words, boxes and the
floor, not time or memory (quick, and sound on a loaded machine). --json keeps every
figure, written again after each image, so that a run cut short keeps what it measured.

The sets are drawn at run time into the build folder (--out, build-bench/screens/): the texts
taken from this machine's packages (screens/collect_texts.py, pinned by screens/sources.txt),
the pages drawn by headless Chromium (screens/make_screens.py, the screens of
screens/sets.txt), into a folder named by what they are made from (build-bench/screens/STAMP/,
STAMP a hash of the texts, the lists, the scripts and Chromium's version): drawn again when
one of these changed, --remake draws them again anyway. What they need is scripts/deps/bench-screens.txt
(`bash scripts/setup.sh bench-screens`, or --install).

RUNS (environment) or --runs sets the rounds (default 3). In each round the two programs run
one after the other, in alternating order, on the same image: Quistra with the JSON request
on standard input, the command line as `tesseract IMG -`. Wall and CPU time (user + system of
the program and every process it reaped: Quistra's engine helper; the command line's threads)
are medians over the rounds; peak memory is the summed PSS of each program's process tree,
from --memory-runs more rounds sampled every 3 ms (bench/process_tree.py). The command
line's word boxes come from one more, untimed run of `tesseract IMG - tsv`.

Words: each program's words and the truth's laid-out words are normalised alike (NFKC;
curly quotes made straight; the punctuation in EDGE stripped from both ends; what is left
empty dropped) and counted as bags, case-sensitively: "missed" = truth words not found (or
misread), "extra" = words found that the page does not show, both as a share of the truth's
words. An item whose text holds spaces counts as its words, each with the item's box.

Boxes: every found word is paired with a truth word of the same text, nearest first (the
pairs of highest IoU, then the rest by centre distance), as many pairs as the bags match. A
pair's IoU is the larger of its IoU with the word's laid-out box (Range.getClientRects: the
font's full height) and with its ink (the pixels the browser drew for it): a box that spans
the word's letters, or its place in its line, is right either way. "stray" counts the items
whose box touches no truth word at all (in brackets: how many of them lie on a drawn icon,
bar or rule).

The floor: an image on which Quistra misses more words or adds more words than the command
line is flagged ("worse: missed", "worse: extra"), and listed for each set. Rotated words
(the truth's words drawn at 90 or 270 degrees: a chart's axis label, a page turned) are
scored as every other word, as bags of words and against their boxes in the turned image;
their missed share is also given alone.
"""
import argparse
import base64
import collections
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_tree  # noqa: E402  (bench/process_tree.py)

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
SCREENS = os.path.join(HERE, "screens")
OUT = os.path.join(TOP, "build-bench", "screens")
SETS = ("tuning", "heldout")
# What drawing the sets reads: when one of these or the texts change, the sets are drawn again.
MADE_FROM = ["sources.txt", "sets.txt", "collect_texts.py", "make_screens.py", "pages.py", "truth.js"]

EDGE = set(".,:;!?'\"()[]{}<>«»…")
QUOTES = str.maketrans({"‘": "'", "’": "'", "‚": "'", "“": '"', "”": '"', "„": '"'})

# Targets: pooled missed and extra, per image missed (JPEG frames apart), box share.
POOLED_MISSED, POOLED_EXTRA = 3.0, 3.0
IMAGE_MISSED, FRAME_MISSED = 8.0, 15.0
POOLED_BOXES, IMAGE_BOXES = 97.0, 90.0
WALL, CPU, PSS = 1.0, 1.0, 2.0


def normalise(text):
    word = unicodedata.normalize("NFKC", text).translate(QUOTES)
    start, end = 0, len(word)
    while start < end and word[start] in EDGE:
        start += 1
    while end > start and word[end - 1] in EDGE:
        end -= 1
    return word[start:end]


def tokens(items):
    """[(normalised word, box or None)] from [(text, box)]."""
    out = []
    for text, box in items:
        for raw in text.split():
            word = normalise(raw)
            if word:
                out.append((word, box))
    return out


def iou(a, b):
    if a is None or b is None:
        return 0.0
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def touches(a, b):
    return min(a[2], b[2]) > max(a[0], b[0]) and min(a[3], b[3]) > max(a[1], b[1])


def centre_distance(a, b):
    return ((a[0] + a[2] - b[0] - b[2]) ** 2 + (a[1] + a[3] - b[1] - b[3]) ** 2) ** 0.5 / 2


def score(found, truth):
    """Word and box figures of one program's words against the truth."""
    drawn = [(normalise(w["text"]), w) for w in truth["words"]]
    drawn = [(t, w) for t, w in drawn if t]
    found_bag = collections.Counter(t for t, _ in found)
    drawn_bag = collections.Counter(t for t, _ in drawn)
    missed_bag, extra_bag = drawn_bag - found_bag, found_bag - drawn_bag
    # Pair found words with drawn words of the same text.
    by_text = collections.defaultdict(lambda: ([], []))
    for t, box in found:
        by_text[t][0].append(box)
    for t, w in drawn:
        by_text[t][1].append(w)
    ious = {"best": [], "layout": [], "ink": []}
    for t, (boxes, words) in by_text.items():
        boxes = [b for b in boxes if b is not None]
        if not boxes or not words:
            continue
        pairs = []
        for i, b in enumerate(boxes):
            for j, w in enumerate(words):
                best = max(iou(b, w["box"]), iou(b, w["ink"]))
                pairs.append((-best, centre_distance(b, w["box"]), i, j))
        pairs.sort()
        used_b, used_w = set(), set()
        for _, _, i, j in pairs:
            if i in used_b or j in used_w:
                continue
            used_b.add(i)
            used_w.add(j)
            b, w = boxes[i], words[j]
            ious["layout"].append(iou(b, w["box"]))
            ious["ink"].append(iou(b, w["ink"]))
            ious["best"].append(max(ious["layout"][-1], ious["ink"][-1]))
    return {"words": len(drawn), "missed": sum(missed_bag.values()), "extra": sum(extra_bag.values()),
            "missed_words": missed_bag, "extra_words": extra_bag, "ious": ious}


def stray(boxes, truth):
    """(items touching no truth word, how many of those lie on a drawn shape)."""
    words = [w["box"] for w in truth["words"]]
    shapes = [s["box"] for s in truth["shapes"]]
    alone = [b for b in boxes if not any(touches(b, w) for w in words)]
    return len(alone), sum(1 for b in alone if any(touches(b, s) for s in shapes))


def quistra_items(output, width, height):
    """[(text, pixel box)] from Quistra's response; no items from a response that is not one."""
    try:
        items = json.loads(output)["items"]
    except (ValueError, KeyError, TypeError):
        return []
    out = []
    for item in items:
        b = item["box"]  # normalised, origin at the upper left, y downwards
        out.append((item["text"], [b["x"] * width, b["y"] * height,
                                   (b["x"] + b["width"]) * width, (b["y"] + b["height"]) * height]))
    return out


def tesseract_items(tsv):
    out = []
    for row in tsv.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) == 12 and cols[0] == "5" and cols[11].strip():
            left, top, width, height = map(int, cols[6:10])
            out.append((cols[11], [left, top, left + width, top + height]))
    return out


def share(values, at=0.5):
    return 100.0 * sum(1 for v in values if v >= at) / len(values) if values else float("nan")


def median(values):
    return statistics.median(values) if values else float("nan")


def measure(folder, name, quistra, runs, memory_runs, words_only=False):
    with open(os.path.join(folder, name + ".json")) as f:
        truth = json.load(f)
    image = os.path.join(folder, truth["image"])
    with tempfile.NamedTemporaryFile("w", delete=False, suffix=".json") as request:
        with open(image, "rb") as f:
            request.write('{"image":"%s"}' % base64.b64encode(f.read()).decode())
    empty = tempfile.NamedTemporaryFile(delete=False)
    empty.close()
    timing = {"q": [], "t": []}
    memory = {"q": [], "t": []}
    outputs = {"q": set(), "t": set()}
    failed = set()
    try:
        if words_only:
            # One reading each, untimed: Quistra's, and the command line's words and boxes from
            # its tsv, with one OpenMP thread (the same words: its threads share out the
            # arithmetic, not the reading; but on a loaded machine they spin for seconds).
            _, _, _, out, status = process_tree.run([quistra], request.name)
            outputs["q"].add(out)
            failed.update(["q"] if status else [])
            limit = os.environ.get("OMP_THREAD_LIMIT")
            os.environ["OMP_THREAD_LIMIT"] = "1"
            try:
                _, _, _, tsv, status = process_tree.run(["tesseract", image, "-", "tsv"], empty.name)
            finally:
                if limit is None:
                    del os.environ["OMP_THREAD_LIMIT"]
                else:
                    os.environ["OMP_THREAD_LIMIT"] = limit
            failed.update(["t"] if status else [])
            outputs["t"].add(" ".join(w for w, _ in tesseract_items(tsv.decode("utf-8", "replace"))).encode())
            runs = memory_runs = 0
        for i in range(runs + memory_runs):
            sampled = i >= runs
            for who in (["q", "t"] if i % 2 == 0 else ["t", "q"]):
                if who == "q":
                    wall, cpu, pss, out, status = process_tree.run([quistra], request.name, memory=sampled)
                else:
                    wall, cpu, pss, out, status = process_tree.run(["tesseract", image, "-"], empty.name, memory=sampled)
                if sampled:
                    memory[who].append(pss)
                else:
                    timing[who].append((wall, cpu))
                outputs[who].add(out)
                if status != 0:
                    failed.add(who)
        if not words_only:
            _, _, _, tsv, _ = process_tree.run(["tesseract", image, "-", "tsv"], empty.name)
    finally:
        os.unlink(request.name)
        os.unlink(empty.name)
    q_out = sorted(outputs["q"])[0].decode("utf-8", "replace")
    t_out = sorted(outputs["t"])[0].decode("utf-8", "replace")
    q_items = quistra_items(q_out, truth["width"], truth["height"])
    t_boxes = tesseract_items(tsv.decode("utf-8", "replace"))
    q = score(tokens(q_items), truth)
    # The command line's words from its timed text output; its boxes from the tsv run.
    t = score(tokens(t_boxes), truth)
    t_text = score([(w, None) for w, _ in tokens([(t_out, None)])], truth)
    t["missed"], t["extra"] = t_text["missed"], t_text["extra"]
    t["missed_words"], t["extra_words"] = t_text["missed_words"], t_text["extra_words"]
    q["stray"] = stray([b for _, b in q_items], truth)
    t["stray"] = stray([b for _, b in t_boxes], truth)
    turned = collections.Counter(normalise(w["text"]) for w in truth["words"] if w.get("angle"))
    del turned[""]
    for who in (q, t):
        who["turned"] = (sum(turned.values()),
                         sum(min(c, who["missed_words"][w]) for w, c in turned.items()))
    med = {who: {"wall": median([r[0] for r in timing[who]]), "cpu": median([r[1] for r in timing[who]]),
                 "pss_kb": median(memory[who]) if memory[who] else 0,
                 "walls": [r[0] for r in timing[who]]} for who in timing}
    return {"name": name, "frame": truth.get("frame", "jpeg_quality" in truth), "q": q, "t": t, "time": med,
            "failed": sorted(failed), "varied": sorted(w for w in outputs if len(outputs[w]) > 1),
            "size": f"{truth['width']}x{truth['height']}"}


def percent(n, d):
    return 100.0 * n / d if d else float("nan")


def worse(row):
    """What Quistra does worse than the command line on this image: [] or ["missed", "extra"]."""
    q, t = row["q"], row["t"]
    return [k for k in ("missed", "extra") if q[k] > t[k]]


def targets_missed(row):
    q, t = row["q"], row["t"]
    misses = []
    limit = FRAME_MISSED if row["frame"] else IMAGE_MISSED
    if percent(q["missed"], q["words"]) > limit:
        misses.append(f"missed > {limit:g} %")
    if worse(row):
        misses.append("worse than tesseract")
    if share(q["ious"]["best"]) < IMAGE_BOXES:
        misses.append(f"boxes < {IMAGE_BOXES:g} %")
    if q["stray"][0]:
        misses.append("stray items")
    tq, tt = row["time"]["q"], row["time"]["t"]
    if tt["wall"] != tt["wall"]:  # words only: no times
        return ", ".join(misses) or "all met (words)"
    if tq["wall"] / tt["wall"] > WALL:
        misses.append("wall")
    if tq["cpu"] / tt["cpu"] > CPU:
        misses.append("CPU")
    if tt["pss_kb"] and tq["pss_kb"] / tt["pss_kb"] > PSS:
        misses.append("PSS")
    return ", ".join(misses) or "all met"


def counted(n, words):
    return f"{n} ({percent(n, words):.1f} %)"


def report(set_name, rows, misreads):
    print(f"\n## {set_name}: {len(rows)} images\n")
    print("| image | size | words | missed Q / T | extra Q / T | floor | IoU ≥ 0.5 Q / T | box IoU median Q / T "
          "| stray items Q / T (on shapes) | wall Q / T (s) | wall ratio | CPU ratio | peak PSS Q / T (MB) | PSS ratio | targets not met |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    total = collections.Counter()
    ious = {"q": collections.defaultdict(list), "t": collections.defaultdict(list)}
    for row in rows:
        q, t, tq, tt = row["q"], row["t"], row["time"]["q"], row["time"]["t"]
        n = q["words"]
        total.update({"words": n, "q_missed": q["missed"], "q_extra": q["extra"], "t_missed": t["missed"],
                      "t_extra": t["extra"], "q_wall": tq["wall"], "t_wall": tt["wall"], "q_cpu": tq["cpu"],
                      "t_cpu": tt["cpu"], "q_stray": q["stray"][0], "q_stray_shapes": q["stray"][1],
                      "t_stray": t["stray"][0], "t_stray_shapes": t["stray"][1],
                      "q_pss": tq["pss_kb"], "t_pss": tt["pss_kb"]})
        for who in ("q", "t"):
            for k, v in row[who]["ious"].items():
                ious[who][k] += v
        label = row["name"]
        if row["failed"]:
            label += " (exit status: " + ", ".join({"q": "Quistra", "t": "tesseract"}[w] for w in row["failed"]) + ")"
        floor = ", ".join(f"**worse: {k} +{q[k] - t[k]}**" for k in worse(row)) or "ok"
        print(f"| {label} | {row['size']} | {n} "
              f"| {counted(q['missed'], n)} / {counted(t['missed'], n)} "
              f"| {counted(q['extra'], n)} / {counted(t['extra'], n)} | {floor} "
              f"| {share(q['ious']['best']):.1f} % / {share(t['ious']['best']):.1f} % "
              f"| {median(q['ious']['best']):.2f} / {median(t['ious']['best']):.2f} "
              f"| {q['stray'][0]} ({q['stray'][1]}) / {t['stray'][0]} ({t['stray'][1]}) "
              f"| {tq['wall']:.2f} / {tt['wall']:.2f} | {tq['wall'] / tt['wall']:.2f} | {tq['cpu'] / tt['cpu']:.2f} "
              f"| {tq['pss_kb'] / 1024:.0f} / {tt['pss_kb'] / 1024:.0f} "
              f"| {tq['pss_kb'] / tt['pss_kb'] if tt['pss_kb'] else float('nan'):.2f} | {targets_missed(row)} |")
    n = total["words"]
    print(f"| **pooled** | | {n} | {percent(total['q_missed'], n):.1f} % / {percent(total['t_missed'], n):.1f} % "
          f"| {percent(total['q_extra'], n):.1f} % / {percent(total['t_extra'], n):.1f} % "
          f"| {sum(1 for r in rows if worse(r))} worse "
          f"| {share(ious['q']['best']):.1f} % / {share(ious['t']['best']):.1f} % "
          f"| {median(ious['q']['best']):.2f} / {median(ious['t']['best']):.2f} "
          f"| {total['q_stray']} ({total['q_stray_shapes']}) / {total['t_stray']} ({total['t_stray_shapes']}) "
          f"| {total['q_wall']:.1f} / {total['t_wall']:.1f} | {total['q_wall'] / total['t_wall']:.2f} "
          f"| {total['q_cpu'] / total['t_cpu']:.2f} | {total['q_pss'] / 1024:.0f} / {total['t_pss'] / 1024:.0f} "
          f"| {total['q_pss'] / total['t_pss'] if total['t_pss'] else float('nan'):.2f} | |")
    print("\n(missed and extra: words, in brackets their share of the image's words; pooled: shares of all "
          "the set's words; pooled wall and CPU: ratios of the summed medians; pooled PSS: the images' peaks summed)")

    def worst(key):
        return max(rows, key=key)

    pooled_missed, pooled_extra = percent(total["q_missed"], n), percent(total["q_extra"], n)
    checks = [
        (f"pooled missed ≤ {POOLED_MISSED:g} %", pooled_missed <= POOLED_MISSED, f"{pooled_missed:.1f} %"),
        (f"pooled extra ≤ {POOLED_EXTRA:g} %", pooled_extra <= POOLED_EXTRA, f"{pooled_extra:.1f} %"),
    ]
    for frame, limit in ((False, IMAGE_MISSED), (True, FRAME_MISSED)):
        group = [r for r in rows if r["frame"] == frame]
        if group:
            w = max(group, key=lambda r: percent(r["q"]["missed"], r["q"]["words"]))
            value = percent(w["q"]["missed"], w["q"]["words"])
            checks.append((f"every {'frame (scaled, blurred or lossy)' if frame else 'image'} missed ≤ {limit:g} %",
                           value <= limit, f"worst {w['name']} {value:.1f} %"))
    floor = [f"{r['name']} ({', '.join(worse(r))})" for r in rows if worse(r)]
    checks.append(("never more missed or extra than tesseract", not floor, ", ".join(floor) or "none worse"))
    pooled_boxes = share(ious["q"]["best"])
    checks.append((f"pooled boxes at IoU ≥ 0.5 ≥ {POOLED_BOXES:g} %", pooled_boxes >= POOLED_BOXES, f"{pooled_boxes:.1f} %"))
    w = min(rows, key=lambda r: share(r["q"]["ious"]["best"]) if r["q"]["ious"]["best"] else 100)
    checks.append((f"every image's boxes ≥ {IMAGE_BOXES:g} %", share(w["q"]["ious"]["best"]) >= IMAGE_BOXES,
                   f"worst {w['name']} {share(w['q']['ious']['best']):.1f} %"))
    checks.append(("no stray item", total["q_stray"] == 0, f"{total['q_stray']} ({total['q_stray_shapes']} on shapes)"))
    timed = [r for r in rows if r["time"]["t"]["wall"] == r["time"]["t"]["wall"]]  # not NaN
    for key, limit, label in (("wall", WALL, "wall"), ("cpu", CPU, "CPU")):
        if not timed:
            continue
        w = max(timed, key=lambda r: r["time"]["q"][key] / r["time"]["t"][key])
        ratio = w["time"]["q"][key] / w["time"]["t"][key]
        checks.append((f"every image's {label} ≤ {limit:g}×", ratio <= limit, f"worst {w['name']} {ratio:.2f}"))
    with_pss = [r for r in rows if r["time"]["t"]["pss_kb"]]
    if with_pss:
        w = max(with_pss, key=lambda r: r["time"]["q"]["pss_kb"] / r["time"]["t"]["pss_kb"])
        ratio = w["time"]["q"]["pss_kb"] / w["time"]["t"]["pss_kb"]
        checks.append((f"every image's peak PSS ≤ {PSS:g}×", ratio <= PSS, f"worst {w['name']} {ratio:.2f}"))
    print(f"\n| target ({set_name}) | met | figure |\n|---|---|---|")
    for label, met, figure in checks:
        print(f"| {label} | {'yes' if met else 'no'} | {figure} |")

    turned = [r for r in rows if r["q"]["turned"][0]]
    if turned:
        print("\nrotated words (drawn at 90 or 270 degrees), missed Q / T: " + "; ".join(
            f"{r['name']} {r['q']['turned'][1]} / {r['t']['turned'][1]} of {r['q']['turned'][0]}" for r in turned))
    print(f"\nboxes against the laid-out box alone / the ink alone, share at IoU ≥ 0.5: "
          f"Quistra {share(ious['q']['layout']):.1f} % / {share(ious['q']['ink']):.1f} %, "
          f"tesseract {share(ious['t']['layout']):.1f} % / {share(ious['t']['ink']):.1f} % "
          f"(matched words: {len(ious['q']['best'])} / {len(ious['t']['best'])})")
    spreads = [(max(r["time"][w]["walls"]) - min(r["time"][w]["walls"])) / r["time"][w]["wall"]
               for r in rows for w in ("q", "t") if r["time"][w]["wall"] > 0 and len(r["time"][w]["walls"]) > 1]
    if spreads:
        print(f"noise: the spread of wall times over the rounds (max − min) / median: median {100 * median(spreads):.0f} %, "
              f"largest {100 * max(spreads):.0f} %")
    varied = [f"{r['name']} ({', '.join(r['varied'])})" for r in rows if r["varied"]]
    if varied:
        print("outputs that differed between rounds: " + "; ".join(varied))
    if misreads:
        print(f"\nthe most frequent missed and extra words per image (up to {misreads}), Quistra, then tesseract:\n")
        for row in rows:
            for who, label in (("q", "Quistra"), ("t", "tesseract")):
                missed = ", ".join(f"`{w}`×{c}" if c > 1 else f"`{w}`" for w, c in row[who]["missed_words"].most_common(misreads))
                extra = ", ".join(f"`{w}`×{c}" if c > 1 else f"`{w}`" for w, c in row[who]["extra_words"].most_common(misreads))
                print(f"- {row['name']} ({label}): missed {missed or '-'}; extra {extra or '-'}")


def listed():
    """{set: [scored screen names]} from sets.txt, in its order."""
    out = {s: [] for s in SETS}
    with open(os.path.join(SCREENS, "sets.txt")) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words and "scored=no" not in words[6:]:
                out.setdefault(words[0], []).append(words[1])
    return out


NEEDS = [("chromium", "chromium"), ("/usr/bin/convert", "imagemagick"), ("ffmpeg", "ffmpeg"),
         ("man", "man-db"), ("unshare", "util-linux"), ("tesseract", "tesseract-ocr"), ("fc-list", "fontconfig")]
FONTS = [("DejaVu Sans", "fonts-dejavu-core"), ("Liberation Sans", "fonts-liberation2"), ("Noto Sans", "fonts-noto-core"),
         ("Noto Mono", "fonts-noto-mono")]


def missing_tools():
    absent = [package for tool, package in NEEDS if not shutil.which(tool)]
    if subprocess.run(["/usr/bin/python3", "-c", "import numpy"], capture_output=True).returncode:
        absent.append("python3-numpy")
    if shutil.which("fc-list"):
        families = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout
        absent += [package for family, package in FONTS if family not in families]
    return absent


def prepare(out, remake, install):
    """The folder the sets are drawn in, out/STAMP/: drawn now unless it is there, made from
    these texts and scripts. Runs at the same time never share a folder being drawn: each
    draws into a folder of its own and renames it into place when it is complete."""
    absent = missing_tools()
    if absent and install:
        subprocess.run(["bash", os.path.join(TOP, "scripts", "setup.sh"), "bench-screens"], check=True)
        absent = missing_tools()
    if absent:
        sys.exit("screens.py: drawing the screens needs " + " ".join(sorted(set(absent))) +
                 ": bash scripts/setup.sh bench-screens (as root), or run with --install")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="drawing-", dir=out)
    try:
        texts = os.path.join(work, "texts")
        if subprocess.run([sys.executable, os.path.join(SCREENS, "collect_texts.py"), texts]).returncode:
            sys.exit("screens.py: the texts could not be taken from this machine (above)")
        stamp = hashlib.sha256()
        for name in MADE_FROM:
            with open(os.path.join(SCREENS, name), "rb") as f:
                stamp.update(f.read())
        with open(os.path.join(texts, "texts.sha256"), "rb") as f:
            stamp.update(f.read())
        stamp.update(subprocess.run(["chromium", "--version"], capture_output=True).stdout)
        folder = os.path.join(out, stamp.hexdigest()[:16])
        if os.path.isdir(folder) and not remake:
            return folder
        print(f"screens.py: drawing the screen sets into {folder}", file=sys.stderr, flush=True)
        subprocess.run(["/usr/bin/python3", os.path.join(SCREENS, "make_screens.py"), "--texts", texts,
                        "--out", work], check=True, stdout=subprocess.DEVNULL)
        if os.path.isdir(folder):  # --remake: the old drawing put aside (a run may still read it)
            os.rename(folder, f"{folder}.replaced-{os.getpid()}")
        try:
            os.rename(work, folder)
        except OSError:  # another run put its own in place first: the same drawing
            pass
        return folder
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quistra", nargs="?", default=os.path.join(TOP, "build", "bin", "Quistra"))
    parser.add_argument("--set", choices=SETS, action="append", help="only this set (default: both, apart)")
    parser.add_argument("--only", nargs="*", help="image names (as in screens/sets.txt)")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--memory-runs", type=int, default=1)
    parser.add_argument("--misreads", type=int, default=8, help="list this many missed and extra words per image")
    parser.add_argument("--json", help="write every figure to this file")
    parser.add_argument("--out", default=OUT, help="the build folder the sets are drawn into")
    parser.add_argument("--words-only", action="store_true",
                        help="one untimed reading each: the words, boxes and the floor, not time or memory")
    parser.add_argument("--from-json", help="print the report of a run saved with --json (also one cut short)")
    parser.add_argument("--remake", action="store_true", help="draw the sets again even if they look current")
    parser.add_argument("--install", action="store_true", help="install what drawing needs (scripts/setup.sh bench-screens)")
    args = parser.parse_args()
    def save(results):
        if args.json:
            def plain(o):
                return dict(o) if isinstance(o, collections.Counter) else str(o)
            with open(args.json + ".part", "w") as f:
                json.dump(results, f, default=plain, indent=1)
            os.replace(args.json + ".part", args.json)

    if args.from_json:
        with open(args.from_json) as f:
            results = json.load(f)
        for rows in results.values():
            for row in rows:
                for who in ("q", "t"):
                    for k in ("missed_words", "extra_words"):
                        row[who][k] = collections.Counter(row[who][k])
        for set_name, rows in results.items():
            report(set_name, rows, args.misreads)
        return
    if not os.access(args.quistra, os.X_OK):
        parser.error(f"no Quistra at {args.quistra}: build it first (bash scripts/build.sh build)")
    names = listed()
    sets = args.set or list(SETS)
    if args.only:
        known = {n for s in sets for n in names[s]}
        unknown = set(args.only) - known
        if unknown:
            parser.error("no such image in " + "/".join(sets) + ": " + ", ".join(sorted(unknown)))
    folder = prepare(args.out, args.remake, args.install)
    started, load_start = time.monotonic(), process_tree.load_average()
    results = {}
    for set_name in sets:
        rows = results.setdefault(set_name, [])
        for name in names[set_name]:
            if args.only and name not in args.only:
                continue
            rows.append(measure(os.path.join(folder, set_name), name, args.quistra, args.runs, args.memory_runs,
                                args.words_only))
            save(results)  # after every image: a run cut short keeps what it measured
            print(f"{set_name}/{name}: done", file=sys.stderr, flush=True)
        if not rows:
            del results[set_name]
    print(f"sets: {folder}")
    print(f"load average at the start: {load_start}; at the end: {process_tree.load_average()}; "
          f"{time.monotonic() - started:.0f} s in all")
    if args.words_only:
        print("words only: one reading each (the command line's words from `tesseract IMG - tsv`, one "
              "OpenMP thread); no times, no memory; Q = Quistra, T = tesseract")
    else:
        print(f"medians of {args.runs} alternating rounds (memory: {args.memory_runs} more, sampled); "
              "ratio = Quistra / tesseract; Q = Quistra, T = tesseract IMG -")
    for set_name, rows in results.items():
        report(set_name, rows, args.misreads)
    print("\nQuistra worse than the command line (missed or extra words):")
    for set_name, rows in results.items():
        flagged = [f"{r['name']} ({', '.join(worse(r))})" for r in rows if worse(r)]
        print(f"- {set_name}: " + (", ".join(flagged) or "none"))
    save(results)


if __name__ == "__main__":
    sys.exit(main())
