#!/usr/bin/env python3
"""Where the written transcript's errors are: on the real-voice sets, each recording's
written form (velloran_written_tool write, the rules as given) aligned word for word to the
written reference on the words alone, and every word heard right but written differently
put in one bucket by kind (a sentence end missed or invented, a capital at a sentence's
start, a comma, a name's capital, the package's other marks, a number's form), per
condition. Also what the reference holds that no writer could infer from the words (the
package's own habits: prompts without a capital or a stop, "...", "!").

    python3 bench/velloran/written_errors.py VOICES_DIR [--set tuning] [--conditions a,b]
                                             [--tool build/bin/velloran_written_tool]
                                             [--reference package|sentences] [--flags '...']
                                             [--show KIND] [--words LIST]

The heard words come from written.py's cache (VOICES_DIR/heard/; run written.py first).
The buckets count words (each costs one error of the written measure); a sentence end the
writer misses costs two: the stop on one word and the capital on the next, counted in
"end missed" and "capital at a sentence start missed". The sum of the buckets is close to
the gap written − plain WER (not equal: the written measure aligns on the written words,
which can move an alignment). --show lists the reference's words of the kinds that begin with
KIND ("capital missed"), most frequent first, with how each cased word list in
/usr/share/dict and /usr/share/hunspell holds them (capital-only, both, lower, absent);
--words: the list whose capital-only words are the "listed names" (the writer's by default).
"""
import argparse
import collections
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numbers_as_words import number_words  # noqa: E402
from written import as_sentence, write, text_of, plain_words, written_words, distance  # noqa: E402

ENDS = {".", "?"}


def mark(trail):
    if "..." in trail or "\u2026" in trail:
        return "..."
    for m in "!?.,:;":
        if m in trail:
            return m
    if '"' in trail or "'" in trail:
        return "quote"
    return ""


def split_token(token):
    m = re.match(r"^([^A-Za-z0-9']*)(.*?)([^A-Za-z0-9']*)$", token)
    return m.group(1), m.group(2), m.group(3)


def key(token):
    return re.sub(r"[^a-z']", "", token.lower())


def align(ref, hyp):
    """Edit-distance alignment on the words alone: pairs (i, j), None for a gap."""
    rk, hk = [key(t) for t in ref], [key(t) for t in hyp]
    n, m = len(rk), len(hk)
    prev = list(range(m + 1))
    back = [bytearray(m + 1) for _ in range(n + 1)]
    for j in range(1, m + 1):
        back[0][j] = 2
    for i in range(1, n + 1):
        cur = [i] + [0] * m
        back[i][0] = 1
        ri = rk[i - 1]
        for j in range(1, m + 1):
            sub = prev[j - 1] + (ri != hk[j - 1])
            dele = prev[j] + 1
            ins = cur[j - 1] + 1
            if sub <= dele and sub <= ins:
                cur[j], back[i][j] = sub, 0
            elif dele <= ins:
                cur[j], back[i][j] = dele, 1
            else:
                cur[j], back[i][j] = ins, 2
        prev = cur
    pairs, i, j = [], n, m
    while i > 0 or j > 0:
        b = back[i][j]
        if b == 0:
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif b == 1:
            pairs.append((i - 1, None))
            i -= 1
        else:
            pairs.append((None, j - 1))
            j -= 1
    return pairs[::-1], rk, hk


def list_forms(path):
    """The lower-case forms a word list holds in lower case and with capitals (a hunspell
    dictionary's flags after "/" dropped)."""
    lower, cap = set(), set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for w in f:
            w = w.strip().split("/")[0]
            (lower if w == w.lower() else cap).add(w.lower())
    return lower, cap


def only_capitalized(path="/usr/share/dict/american-english"):
    lower, cap = list_forms(path)
    return cap - lower


def how_lists_hold(words):
    """For each cased word list on this system: how it holds each word."""
    import glob
    paths = sorted(p for p in glob.glob("/usr/share/dict/*-english*") + glob.glob("/usr/share/hunspell/en_*.dic")
                   if os.path.isfile(p))
    for path in paths:
        lower, cap = list_forms(path)
        held = {w: ("capital-only" if w in cap and w not in lower else "both" if w in cap else
                    "lower" if w in lower else "absent") for w in words}
        counts = collections.Counter(held.values())
        print(f"  {path}: " + ", ".join(f"{k} {counts[k]}" for k in ("capital-only", "both", "lower", "absent"))
              + "; capital-only: " + " ".join(w for w in words if held[w] == "capital-only"))


def bucket(ref, hyp, ref_start, hyp_start, names, prompt_end, prompt_start):
    """The kind of difference between a reference word and a written word heard right."""
    b = kind(ref, hyp, ref_start, hyp_start, names)
    if b == "end invented (stop)" and prompt_end:
        return "stop at a prompt's end the package writes without one"
    if b == "capital at an invented sentence start" and prompt_start:
        return "the reference's lower-case sentence start"
    return b


def kind(ref, hyp, ref_start, hyp_start, names):
    _, rc, rt = split_token(ref)
    _, hc, ht = split_token(hyp)
    rm, hm = mark(rt), mark(ht)
    if rm != hm:
        if rm in ENDS and hm == "":
            return "end missed (stop)"
        if rm == "" and hm in ENDS:
            return "end invented (stop)"
        if rm == "," and hm == "":
            return "comma missed"
        if rm == "" and hm == ",":
            return "comma invented"
        if rm == "," and hm in ENDS:
            return "stop where the reference has a comma"
        if rm in ENDS and hm == ",":
            return "comma where the reference has a stop"
        if {rm, hm} == {".", "?"}:
            return "question mark for a stop or back"
        if rm == "!":
            return "the reference's \"!\""
        if rm == "...":
            return "the reference's \"...\""
        return "other marks (\":\", \";\", quotes)"
    if rc != hc:
        if rc.lower() == hc.lower():
            rcap, hcap = rc[:1].isupper(), hc[:1].isupper()
            if rcap and not hcap:
                if ref_start:
                    return "capital at a sentence start missed"
                if rc.lower() in names:
                    return "name's capital missed (a listed name)"
                return "capital missed, no sentence start nor listed name"
            if hcap and not rcap:
                if hyp_start and not ref_start:
                    return "capital at an invented sentence start"
                if ref_start:
                    return "the reference's lower-case sentence start"
                return "capital invented, other"
            return "case inside a word (acronym)"
        if re.search(r"\d", ref + hyp):
            return "number's form"
        return "other form"
    return "same"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("voices")
    parser.add_argument("--set", default="tuning", choices=["heldout", "tuning"])
    parser.add_argument("--conditions", default="clean,phone,music,tempo125")
    parser.add_argument("--tool", default="build/bin/velloran_written_tool")
    parser.add_argument("--reference", default="package", choices=["package", "sentences"])
    parser.add_argument("--flags", default="")
    parser.add_argument("--show")
    parser.add_argument("--words", default="/usr/share/dict/american-english")
    args = parser.parse_args()
    folder = os.path.join(args.voices, args.set)
    conditions = args.conditions.split(",")
    with open(os.path.join(folder, "set.json"), encoding="utf-8") as f:
        recordings = [r for r in json.load(f) if r["condition"] in conditions]
    names = only_capitalized(args.words)
    shown = collections.Counter()
    table = collections.defaultdict(collections.Counter)
    words = collections.Counter()
    habits = collections.Counter()
    for r in recordings:
        with open(os.path.join(folder, r["name"] + ".written.txt"), encoding="utf-8") as f:
            lines = [line for line in f.read().splitlines() if line.strip()]
        package = " ".join(" ".join(lines).split())
        sentences = " ".join(" ".join(as_sentence(line) for line in lines).split())
        reference = package if args.reference == "package" else sentences
        heard = os.path.join(args.voices, "heard", f"{args.set}-{r['name']}.heard")
        hyp_text = text_of(write(args.tool, heard, args.flags.split()))
        c = r["condition"]
        ref, hyp = written_words(reference), written_words(hyp_text)
        ends, starts = set(), set()
        at = 0
        for line in lines:
            n = len(written_words(line))
            if n:
                starts.add(at)
                ends.add(at + n - 1)
            at += n
        if at != len(ref):
            ends, starts = set(), set()
        words[c] += len(ref)
        table[c]["gap (measured)"] += distance(ref, hyp) - distance(plain_words(reference), plain_words(hyp_text))
        pairs, rk, hk = align(ref, hyp)
        for i, j in pairs:
            if i is None or j is None or rk[i] != hk[j]:
                table[c]["misheard, inserted or dropped words"] += 1
                if i is not None:
                    _, rc, rt = split_token(ref[i])
                    if mark(rt) or rc[:1].isupper():
                        table[c]["  of which the reference's word bears a mark or capital"] += 1
                continue
            ref_start = i == 0 or mark(split_token(ref[i - 1])[2]) in ENDS | {"!", "..."}
            hyp_start = j == 0 or mark(split_token(hyp[j - 1])[2]) in ENDS
            b = bucket(ref[i], hyp[j], ref_start, hyp_start, names, i in ends, i in starts)
            if b != "same":
                if args.show and b.startswith(args.show):
                    shown[split_token(ref[i])[1]] += 1
                table[c][b] += 1
                table[c]["sum of the buckets"] += 1
        if c == conditions[0]:
            p, s = written_words(package), written_words(sentences)
            habits["prompts"] += len(lines)
            habits["prompts without a capital first"] += sum(1 for line in lines if not line.strip()[0].isupper())
            habits["prompts without an end mark"] += sum(1 for line in lines
                                                         if not line.strip().endswith((".", "?", "!")))
            habits["words"] += len(p)
            habits["words ending in \"...\""] += sum(1 for t in p if mark(split_token(t)[2]) == "...")
            habits["words ending in \"!\""] += sum(1 for t in p if mark(split_token(t)[2]) == "!")
            habits["words ending in \":\", \";\" or a quote"] += sum(
                1 for t in p if mark(split_token(t)[2]) in (":", ";", "quote"))
            habits["words ending in \",\""] += sum(1 for t in p if mark(split_token(t)[2]) == ",")
            habits["words ending in \".\" or \"?\""] += sum(1 for t in p if mark(split_token(t)[2]) in ENDS)
            habits["words the two references write differently"] += distance(p, s)

    kinds = sorted({k for c in table for k in table[c]} - {"gap (measured)", "sum of the buckets"},
                   key=lambda k: -sum(table[c][k] for c in table))
    order = [k for k in kinds if not k.startswith("misheard") and not k.startswith("  of which")]
    order += ["sum of the buckets", "gap (measured)", "misheard, inserted or dropped words",
              "  of which the reference's word bears a mark or capital"]
    print(f"set {args.set}, reference: {args.reference}; words of the reference: "
          + ", ".join(f"{c} {words[c]}" for c in conditions))
    print("| kind (words) | " + " | ".join(conditions) + " | all | points of WER |")
    print("|---|" + "---|" * (len(conditions) + 2))
    total = sum(words.values())
    for k in order:
        n = sum(table[c][k] for c in conditions)
        print(f"| {k} | " + " | ".join(str(table[c][k]) for c in conditions) + f" | {n} | {100.0 * n / total:.1f} |")
    if args.show:
        print()
        print(f"Words of the kinds \"{args.show}...\": " + ", ".join(f"{w} {n}" for w, n in shown.most_common()))
        how_lists_hold(sorted({w.lower() for w in shown}))
    print()
    print(f"The reference's own habits ({conditions[0]} recordings, the same prompts in every condition):")
    for k, v in habits.items():
        print(f"  {k}: {v}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
