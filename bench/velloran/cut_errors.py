#!/usr/bin/env python3
"""Where Velloran's errors sit that pocketsphinx_continuous does not make, relative to the
chunk cuts: a run of voices.py (its work folder and --tag) against the reference texts.

    python3 bench/velloran/cut_errors.py --sets SETS --set tuning --work WORK [--tag TAG]
        [--chunks DIR] [--edge 1.0] [--names a,b]

Per file, both programs' words are aligned to the reference (the same alignment as the
WER's), and every reference word gets a status in each: right, substituted or deleted;
words inserted are counted in the gap between two reference words. An error of Velloran's
alone is a reference word Velloran got wrong and the tool right (by kind), or an insertion
in a gap beyond the tool's there; the tool's alone the other way round.

Each is placed in time by Velloran's tokens (a substitution or insertion at its token's
start, a deletion after the last token before it). With --chunks DIR (DIR/NAME.txt: a line
"FIRST_SAMPLE SAMPLES" a chunk, at 16 kHz, as a logging build writes them) the errors are
counted as near a cut (within --edge seconds of a chunk's start or end) or inside a chunk,
beside the share of Velloran's tokens near a cut: if the cuts cause the extra errors, the
errors' share near a cut is well above the tokens'.
"""
import argparse
import bisect
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from voices import cli_words, file_hash, velloran_words, words_of  # noqa: E402
from wer import distance  # noqa: E402


def operations(ref, hyp):
    """A best alignment of hyp to ref as (kind, i, j): kind ok, sub, del (j None), ins (i None)."""
    n, m = len(ref), len(hyp)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        row, above, ri = cost[i], cost[i - 1], ref[i - 1]
        for j in range(1, m + 1):
            row[j] = min(above[j] + 1, row[j - 1] + 1, above[j - 1] + (ri != hyp[j - 1]))
    ops, i, j = [], n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and cost[i][j] == cost[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]):
            ops.append(("ok" if ref[i - 1] == hyp[j - 1] else "sub", i - 1, j - 1))
            i, j = i - 1, j - 1
        elif i > 0 and cost[i][j] == cost[i - 1][j] + 1:
            ops.append(("del", i - 1, None))
            i -= 1
        else:
            ops.append(("ins", None, j - 1))
            j -= 1
    return ops[::-1]


def statuses(ref, hyp):
    """Per reference word its status (ok, sub, del) and the hyp index it is timed by; per gap
    (0..len(ref): before reference word g) the hyp indices inserted there."""
    status, timed, inserted = [None] * len(ref), [None] * len(ref), [[] for _ in range(len(ref) + 1)]
    last, gap = None, 0  # the last hyp index seen; the reference words seen
    for kind, i, j in operations(ref, hyp):
        if kind == "ins":
            inserted[gap].append(j)
            last = j
        else:
            status[i], gap = kind, gap + 1
            timed[i] = j if j is not None else last
            if j is not None:
                last = j
    return status, timed, inserted


def near_cut(seconds, cuts, edge):
    k = bisect.bisect_left(cuts, seconds)
    return any(0 <= k2 < len(cuts) and abs(cuts[k2] - seconds) <= edge for k2 in (k - 1, k))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sets", required=True)
    parser.add_argument("--set", default="tuning", choices=["tuning", "heldout"])
    parser.add_argument("--work", required=True)
    parser.add_argument("--tag", default="")
    parser.add_argument("--chunks", help="folder of NAME.txt chunk lists")
    parser.add_argument("--edge", type=float, default=1.0, help="seconds from a cut that count as near it")
    parser.add_argument("--names")
    args = parser.parse_args()

    folder = os.path.join(args.sets, args.set)
    with open(os.path.join(folder, "set.json"), encoding="utf-8") as f:
        entries = json.load(f)
    if args.names:
        keep = set(args.names.split(","))
        entries = [e for e in entries if e["name"] in keep]
    zones = ("near", "inside")
    kinds = ("sub", "del", "ins")
    total = {side: {z: {k: 0 for k in kinds} for z in zones} for side in ("velloran", "tool")}
    tokens_near = tokens_all = 0
    print("| file | words | WER tool | WER Velloran | diff | Velloran's alone sub/del/ins | the tool's alone sub/del/ins "
          "| Velloran's alone near a cut / all | tokens near a cut |")
    print("|---|---|---|---|---|---|---|---|---|")
    for e in entries:
        out = os.path.join(args.work, e["name"] + (f".{args.tag}" if args.tag else "") + ".json")
        cli = os.path.join(args.work, f"{e['name']}.{file_hash(os.path.join(folder, e['audio']))}.cli")
        if not os.path.exists(out) or not os.path.exists(cli):
            continue
        with open(os.path.join(folder, e["name"] + ".txt"), encoding="utf-8") as f:
            ref = words_of(f.read())
        vw, vtext = velloran_words(out)
        cw = cli_words(cli)
        v_words = [w for w, _, _ in vw]
        vs, vt, vi = statuses(ref, v_words)
        cs, _, ci = statuses(ref, [w for w, _, _ in cw])
        cuts = []
        if args.chunks and os.path.exists(os.path.join(args.chunks, e["name"] + ".txt")):
            with open(os.path.join(args.chunks, e["name"] + ".txt")) as f:
                for line in f:
                    first, count = map(int, line.split())
                    cuts += [first / 16000.0, (first + count) / 16000.0]
            cuts.sort()

        def when(j):
            return vw[j][1] / 1000.0 if j is not None and j < len(vw) else 0.0

        alone = {side: {z: {k: 0 for k in kinds} for z in zones} for side in ("velloran", "tool")}
        for i in range(len(ref)):
            z = "near" if cuts and near_cut(when(vt[i]), cuts, args.edge) else "inside"
            if vs[i] != "ok" and cs[i] == "ok":
                alone["velloran"][z][vs[i]] += 1
            elif cs[i] != "ok" and vs[i] == "ok":
                alone["tool"][z][cs[i]] += 1
        for g in range(len(ref) + 1):
            extra = len(vi[g]) - len(ci[g])
            if extra > 0:
                for j in vi[g][:extra]:
                    z = "near" if cuts and near_cut(when(j), cuts, args.edge) else "inside"
                    alone["velloran"][z]["ins"] += 1
            elif extra < 0:
                j = vt[g] if g < len(ref) else (vt[g - 1] if g else None)
                z = "near" if cuts and near_cut(when(j), cuts, args.edge) else "inside"
                alone["tool"][z]["ins"] += -extra
        near = sum(1 for _, s, _ in vw if cuts and near_cut(s / 1000.0, cuts, args.edge))
        tokens_near, tokens_all = tokens_near + near, tokens_all + len(vw)
        for side in alone:
            for z in zones:
                for k in kinds:
                    total[side][z][k] += alone[side][z][k]
        ec, ev = distance(ref, [w for w, _, _ in cw]), distance(ref, vtext)
        wc, wv = 100.0 * ec / max(1, len(ref)), 100.0 * ev / max(1, len(ref))

        def triple(side):
            return "/".join(str(sum(alone[side][z][k] for z in zones)) for k in kinds)
        va = sum(alone["velloran"][z][k] for z in zones for k in kinds)
        vn = sum(alone["velloran"]["near"][k] for k in kinds)
        print(f"| {e['name']} | {len(ref)} | {wc:.1f} | {wv:.1f} | {wv - wc:+.1f} | {triple('velloran')} | "
              f"{triple('tool')} | {vn} / {va} | {near} / {len(vw)} |")
    print()
    print(f"errors of one program alone, by kind and place (near = within {args.edge:g} s of a chunk's start or end):")
    print("| program | near: sub / del / ins | inside: sub / del / ins | share near a cut |")
    print("|---|---|---|---|")
    for side in ("velloran", "tool"):
        t = total[side]
        near_n = sum(t["near"].values())
        all_n = near_n + sum(t["inside"].values())
        print(f"| {side} alone | {' / '.join(str(t['near'][k]) for k in kinds)} | "
              f"{' / '.join(str(t['inside'][k]) for k in kinds)} | {100.0 * near_n / max(1, all_n):.0f} % |")
    print(f"| Velloran's tokens | | | {100.0 * tokens_near / max(1, tokens_all):.0f} % of {tokens_all} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
