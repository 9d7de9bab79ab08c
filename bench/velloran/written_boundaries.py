#!/usr/bin/env python3
"""The written transcript's sentence breaks, one boundary at a time: every boundary between
two heard words that were both heard right (aligned to the written reference on the words
alone), with the cues the writer may weigh (the pause, the language model's odds, the word's
length, and from the audio the loudness and the pitch at the first word's end) and what each
decision would cost against the reference (a stop, a comma or nothing; a stop costs the
next word's capital too). Used to choose the rules' weights on the tuning set and to see
what a cue buys before the writer weighs it.

    /usr/bin/python3 bench/velloran/written_boundaries.py VOICES_DIR [--set tuning]
            [--reference sentences|package] [--dump FILE.json] [--describe]

Needs numpy (Debian's python3-numpy) for the audio cues. The heard words come from
written.py's cache (VOICES_DIR/heard/).
"""
import argparse
import json
import math
import os
import re
import sys
import subprocess

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from written import as_sentence, written_words  # noqa: E402
from written_errors import align, mark, split_token, key  # noqa: E402

OPEN = set("the a an and or but of to for with from by my your our their his her its is are was were if".split())
CONTINUING = set("and or nor than of".split())


def read_heard(path):
    words, chunk = [], -1
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts == ["chunk"]:
                chunk += 1
                continue
            if len(parts) < 3 or re.fullmatch(r"<.*>|\[.*\]|\+\+.*\+\+", parts[2]):
                continue
            odds = [int(x) for x in parts[3:6]] if len(parts) >= 6 else [0, 0, 0]
            words.append({"start": int(parts[0]), "end": int(parts[1]),
                          "word": re.sub(r"(?<=.)\(\d+\)$", "", parts[2]), "odds": odds, "chunk": chunk})
    return words


def audio_cues(wav_path, words):
    """Per word: loudness of its last 100 ms against its loudest 30 ms (dB), and its pitch at
    the end against its own median (semitones; None where unvoiced)."""
    rate = 16000
    raw = subprocess.run(["sox", wav_path, "-t", "raw", "-r", str(rate), "-e", "signed", "-b", "16", "-c", "1", "-"],
                         capture_output=True, check=True).stdout
    x = np.frombuffer(raw, dtype=np.int16).astype(np.float64)
    frame, hop = int(0.04 * rate), int(0.01 * rate)
    lo, hi = int(rate / 400), int(rate / 70)
    for wd in words:
        a, b = wd["start"] * rate // 1000, wd["end"] * rate // 1000
        seg = x[a:b]
        db, f0 = [], []
        for s in range(0, max(1, len(seg) - frame + 1), hop):
            fr = seg[s:s + frame]
            if len(fr) < frame:
                break
            fr = fr - fr.mean()
            e = float(np.dot(fr, fr)) / frame
            db.append(10 * math.log10(e + 1.0))
            ac = np.correlate(fr, fr, "full")[frame - 1:]
            if ac[0] <= 0:
                f0.append(None)
                continue
            seg_ac = ac[lo:hi] / ac[0]
            k = int(np.argmax(seg_ac))
            f0.append(rate / (lo + k) if seg_ac[k] > 0.45 else None)
        if not db:
            wd["drop_db"], wd["fall_st"], wd["level_db"] = 0.0, None, 0.0
            continue
        tail = max(1, len(db) // 4)
        wd["level_db"] = max(db)
        wd["drop_db"] = float(np.mean(db[-tail:])) - max(db)
        voiced = [f for f in f0 if f]
        ends = [f for f in f0[-max(3, tail):] if f]
        if len(voiced) >= 3 and ends:
            wd["fall_st"] = 12 * math.log2(float(np.median(ends)) / float(np.median(voiced)))
        else:
            wd["fall_st"] = None


def boundaries(voices, set_name, name, audio, reference_kind):
    folder = os.path.join(voices, set_name)
    with open(os.path.join(folder, name + ".written.txt"), encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    if reference_kind == "sentences":
        lines = [as_sentence(line) for line in lines]
    ref = written_words(" ".join(" ".join(lines).split()))
    heard = read_heard(os.path.join(voices, "heard", f"{set_name}-{name}.heard"))
    audio_cues(os.path.join(folder, audio), heard)
    hyp = [w["word"] for w in heard]
    pairs, rk, hk = align(ref, hyp)
    at = {j: i for i, j in pairs if i is not None and j is not None and rk[i] == hk[j]}
    out = []
    for k in range(len(heard) - 1):
        if k not in at or k + 1 not in at or at[k + 1] != at[k] + 1:
            continue
        i = at[k]
        a, b = heard[k], heard[k + 1]
        rm = mark(split_token(ref[i])[2])
        rcap = split_token(ref[i + 1])[1][:1].isupper()
        ncap = b["word"] == "i" or b["word"].startswith("i'")
        cost = {}
        for d, (m, cap) in {"end": (".", True), "comma": (",", ncap), "none": ("", ncap)}.items():
            want = "." if rm in ("?", ".") else rm
            cost[d] = int(m != want) + int(cap != rcap and not (ncap and rcap))
        out.append({
            "recording": name, "a": a["word"], "b": b["word"], "truth": rm,
            "pause": b["start"] - a["end"],
            "odds": a["odds"][0] + b["odds"][1] - b["odds"][2],
            "end_after": a["odds"][0], "start_here": b["odds"][1], "go_on": b["odds"][2],
            "open": a["word"] in OPEN or b["word"] in CONTINUING,
            "across": a["chunk"] != b["chunk"],
            "ms_per_letter": (a["end"] - a["start"]) / max(1, len(a["word"])),
            "drop_db": a.get("drop_db"), "fall_st": a.get("fall_st"),
            "level_diff_db": (b.get("level_db", 0) - a.get("level_db", 0)) if "level_db" in a else None,
            "cost": cost,
        })
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("voices")
    parser.add_argument("--set", default="tuning", choices=["heldout", "tuning"])
    parser.add_argument("--conditions", default="clean,phone,music,tempo125")
    parser.add_argument("--reference", default="sentences", choices=["package", "sentences"])
    parser.add_argument("--dump")
    parser.add_argument("--describe", action="store_true")
    args = parser.parse_args()
    with open(os.path.join(args.voices, args.set, "set.json"), encoding="utf-8") as f:
        recordings = [r for r in json.load(f) if r["condition"] in args.conditions.split(",")]
    rows = []
    for r in recordings:
        for row in boundaries(args.voices, args.set, r["name"], r["audio"], args.reference):
            row["condition"] = r["condition"]
            rows.append(row)
    if args.dump:
        with open(args.dump, "w", encoding="utf-8") as f:
            json.dump(rows, f)
    if args.describe:
        for truth in (".", ",", ""):
            sel = [r for r in rows if (r["truth"] in (".", "?") if truth == "." else r["truth"] == truth)]
            print(f"truth {truth!r}: {len(sel)} boundaries")
            for feat in ("pause", "odds", "ms_per_letter", "drop_db", "fall_st", "level_diff_db"):
                v = sorted(x[feat] for x in sel if x[feat] is not None)
                if v:
                    q = lambda p: v[min(len(v) - 1, int(p * len(v)))]
                    print(f"  {feat:14s} n={len(v):5d}  p10 {q(.1):8.1f}  p25 {q(.25):8.1f}  median {q(.5):8.1f}"
                          f"  p75 {q(.75):8.1f}  p90 {q(.9):8.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
