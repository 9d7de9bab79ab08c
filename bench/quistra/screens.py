#!/usr/bin/env python3
"""Quistra against `tesseract IMG -` on the screen set (bench/quistra/screens/set/): words,
boxes, time and memory, per image and pooled.

    python3 bench/quistra/screens.py [--runs N] [--only NAME ...] [--json OUT] [path/to/Quistra]

RUNS (environment) or --runs sets the rounds (default 3). In each round the two programs run
one after the other, in alternating order, on the same image: Quistra with the JSON request
on standard input, the command line as `tesseract IMG -`. Wall and CPU time (user + system of
the program and every process it reaped: Quistra's engine helper; the command line's threads)
are medians over the rounds; peak memory is the summed PSS of each program's process tree,
from --memory-runs more rounds sampled every 3 ms (process_tree.py). The command line's word
boxes come from one more, untimed run of `tesseract IMG - tsv`.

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

Needs: tesseract-ocr, a built Quistra. Not Chromium: the set is committed.
"""
import argparse
import base64
import collections
import json
import os
import statistics
import sys
import tempfile
import time
import unicodedata

import process_tree

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
SET = os.path.join(HERE, "screens", "set")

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


def measure(name, quistra, runs, memory_runs):
    with open(os.path.join(SET, name + ".json")) as f:
        truth = json.load(f)
    image = os.path.join(SET, truth["image"])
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
    med = {who: {"wall": median([r[0] for r in timing[who]]), "cpu": median([r[1] for r in timing[who]]),
                 "pss_kb": median(memory[who]) if memory[who] else 0,
                 "walls": [r[0] for r in timing[who]]} for who in timing}
    return {"name": name, "frame": "jpeg_quality" in truth, "q": q, "t": t, "time": med,
            "failed": sorted(failed), "varied": sorted(w for w in outputs if len(outputs[w]) > 1),
            "size": f"{truth['width']}x{truth['height']}"}


def percent(n, d):
    return 100.0 * n / d if d else float("nan")


def targets_missed(row):
    q, t = row["q"], row["t"]
    misses = []
    limit = FRAME_MISSED if row["frame"] else IMAGE_MISSED
    if percent(q["missed"], q["words"]) > limit:
        misses.append(f"missed > {limit:g} %")
    if q["missed"] > t["missed"] or q["extra"] > t["extra"]:
        misses.append("worse than tesseract")
    if share(q["ious"]["best"]) < IMAGE_BOXES:
        misses.append(f"boxes < {IMAGE_BOXES:g} %")
    if q["stray"][0]:
        misses.append("stray items")
    tq, tt = row["time"]["q"], row["time"]["t"]
    if tq["wall"] / tt["wall"] > WALL:
        misses.append("wall")
    if tq["cpu"] / tt["cpu"] > CPU:
        misses.append("CPU")
    if tt["pss_kb"] and tq["pss_kb"] / tt["pss_kb"] > PSS:
        misses.append("PSS")
    return ", ".join(misses) or "all met"


def report(rows, runs, memory_runs, loads, seconds, misreads):
    print(f"load average at the start: {loads[0]}; at the end: {loads[1]}; {seconds:.0f} s in all")
    print(f"medians of {runs} alternating rounds (memory: {memory_runs} more, sampled); ratio = Quistra / tesseract\n")
    print("| image | size | words | missed Q / T | extra Q / T | box IoU median Q / T | IoU ≥ 0.5 Q / T "
          "| stray items Q / T (on shapes) | wall Q / T (s) | wall ratio | CPU ratio | peak PSS Q / T (MB) | PSS ratio | targets not met |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    total = collections.Counter()
    ious = {"q": collections.defaultdict(list), "t": collections.defaultdict(list)}
    for row in rows:
        q, t, tq, tt = row["q"], row["t"], row["time"]["q"], row["time"]["t"]
        n = q["words"]
        total.update({"words": n, "q_missed": q["missed"], "q_extra": q["extra"], "t_missed": t["missed"],
                      "t_extra": t["extra"], "q_wall": tq["wall"], "t_wall": tt["wall"], "q_cpu": tq["cpu"],
                      "t_cpu": tt["cpu"], "q_stray": q["stray"][0], "q_stray_shapes": q["stray"][1],
                      "t_stray": t["stray"][0], "t_stray_shapes": t["stray"][1]})
        for who in ("q", "t"):
            for k, v in row[who]["ious"].items():
                ious[who][k] += v
        label = row["name"]
        if row["failed"]:
            label += " (exit status: " + ", ".join({"q": "Quistra", "t": "tesseract"}[w] for w in row["failed"]) + ")"
        print(f"| {label} | {row['size']} | {n} "
              f"| {percent(q['missed'], n):.1f} % / {percent(t['missed'], n):.1f} % "
              f"| {percent(q['extra'], n):.1f} % / {percent(t['extra'], n):.1f} % "
              f"| {median(q['ious']['best']):.2f} / {median(t['ious']['best']):.2f} "
              f"| {share(q['ious']['best']):.1f} % / {share(t['ious']['best']):.1f} % "
              f"| {q['stray'][0]} ({q['stray'][1]}) / {t['stray'][0]} ({t['stray'][1]}) "
              f"| {tq['wall']:.2f} / {tt['wall']:.2f} | {tq['wall'] / tt['wall']:.2f} | {tq['cpu'] / tt['cpu']:.2f} "
              f"| {tq['pss_kb'] / 1024:.0f} / {tt['pss_kb'] / 1024:.0f} "
              f"| {tq['pss_kb'] / tt['pss_kb'] if tt['pss_kb'] else float('nan'):.2f} | {targets_missed(row)} |")
    n = total["words"]
    print(f"| **pooled** | | {n} | {percent(total['q_missed'], n):.1f} % / {percent(total['t_missed'], n):.1f} % "
          f"| {percent(total['q_extra'], n):.1f} % / {percent(total['t_extra'], n):.1f} % "
          f"| {median(ious['q']['best']):.2f} / {median(ious['t']['best']):.2f} "
          f"| {share(ious['q']['best']):.1f} % / {share(ious['t']['best']):.1f} % "
          f"| {total['q_stray']} ({total['q_stray_shapes']}) / {total['t_stray']} ({total['t_stray_shapes']}) "
          f"| {total['q_wall']:.1f} / {total['t_wall']:.1f} | {total['q_wall'] / total['t_wall']:.2f} "
          f"| {total['q_cpu'] / total['t_cpu']:.2f} | | | |")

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
            checks.append((f"every {'720p JPEG frame' if frame else 'image'} missed ≤ {limit:g} %", value <= limit,
                           f"worst {w['name']} {value:.1f} %"))
    worse = [r["name"] for r in rows if r["q"]["missed"] > r["t"]["missed"] or r["q"]["extra"] > r["t"]["extra"]]
    checks.append(("never more missed or extra than tesseract", not worse, ", ".join(worse) or "none worse"))
    pooled_boxes = share(ious["q"]["best"])
    checks.append((f"pooled boxes at IoU ≥ 0.5 ≥ {POOLED_BOXES:g} %", pooled_boxes >= POOLED_BOXES, f"{pooled_boxes:.1f} %"))
    w = min(rows, key=lambda r: share(r["q"]["ious"]["best"]) if r["q"]["ious"]["best"] else 100)
    checks.append((f"every image's boxes ≥ {IMAGE_BOXES:g} %", share(w["q"]["ious"]["best"]) >= IMAGE_BOXES,
                   f"worst {w['name']} {share(w['q']['ious']['best']):.1f} %"))
    checks.append(("no stray item", total["q_stray"] == 0, f"{total['q_stray']} ({total['q_stray_shapes']} on shapes)"))
    for key, limit, label in (("wall", WALL, "wall"), ("cpu", CPU, "CPU")):
        w = worst(lambda r: r["time"]["q"][key] / r["time"]["t"][key])
        ratio = w["time"]["q"][key] / w["time"]["t"][key]
        checks.append((f"every image's {label} ≤ {limit:g}×", ratio <= limit, f"worst {w['name']} {ratio:.2f}"))
    with_pss = [r for r in rows if r["time"]["t"]["pss_kb"]]
    if with_pss:
        w = max(with_pss, key=lambda r: r["time"]["q"]["pss_kb"] / r["time"]["t"]["pss_kb"])
        ratio = w["time"]["q"]["pss_kb"] / w["time"]["t"]["pss_kb"]
        checks.append((f"every image's peak PSS ≤ {PSS:g}×", ratio <= PSS, f"worst {w['name']} {ratio:.2f}"))
    print("\n| target | met | figure |\n|---|---|---|")
    for label, met, figure in checks:
        print(f"| {label} | {'yes' if met else 'no'} | {figure} |")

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
        print(f"\nQuistra's most frequent missed and extra words per image (up to {misreads}):\n")
        for row in rows:
            missed = ", ".join(f"`{w}`×{c}" if c > 1 else f"`{w}`" for w, c in row["q"]["missed_words"].most_common(misreads))
            extra = ", ".join(f"`{w}`×{c}" if c > 1 else f"`{w}`" for w, c in row["q"]["extra_words"].most_common(misreads))
            print(f"- {row['name']}: missed {missed or '-'}; extra {extra or '-'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quistra", nargs="?", default=os.path.join(TOP, "build", "bin", "Quistra"))
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--memory-runs", type=int, default=1)
    parser.add_argument("--only", nargs="*", help="image names (truth file names without .json)")
    parser.add_argument("--misreads", type=int, default=8, help="list this many missed and extra words per image")
    parser.add_argument("--json", help="write every figure to this file")
    args = parser.parse_args()
    names = sorted(f[:-5] for f in os.listdir(SET) if f.endswith(".json"))
    if args.only:
        unknown = set(args.only) - set(names)
        if unknown:
            parser.error("no such image: " + ", ".join(sorted(unknown)))
        names = [n for n in names if n in args.only]
    if not os.access(args.quistra, os.X_OK):
        parser.error(f"no Quistra at {args.quistra}: build it first (bash scripts/build.sh build)")
    started, load_start = time.monotonic(), process_tree.load_average()
    rows = []
    for name in names:
        rows.append(measure(name, args.quistra, args.runs, args.memory_runs))
        print(f"{name}: done", file=sys.stderr, flush=True)
    report(rows, args.runs, args.memory_runs, (load_start, process_tree.load_average()),
           time.monotonic() - started, args.misreads)
    if args.json:
        def plain(o):
            return dict(o) if isinstance(o, collections.Counter) else str(o)
        with open(args.json, "w") as f:
            json.dump(rows, f, default=plain, indent=1)


if __name__ == "__main__":
    sys.exit(main())
