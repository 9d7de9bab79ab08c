#!/usr/bin/env python3
"""Velloran's written transcript, measured: on the real-voice sets (bench/velloran/voices),
the word error rate counting case and punctuation against the recordings' written texts,
and the plain word error rate, for today's raw words and for the written form, with each
writing rule turned off in turn.

    python3 bench/velloran/written.py VOICES_DIR [--set heldout|tuning] [--conditions a,b]
                                      [--tool build/bin/velloran_written_tool]
                                      [--velloran build/bin/Velloran] [--sweep]

VOICES_DIR is what bench/velloran/voices/make_sets.py made. Each recording is decoded once
(`velloran_written_tool heard`: the engine's words and times, every rule off, cached in
VOICES_DIR/heard/) and then written by each variant of the rules (`velloran_written_tool
write`), so that the variants differ in their writing only. With --velloran, each recording
is also transcribed by Velloran itself, and its document checked against the written form of
the heard words: the same text, every written token spanning exactly the heard words it
stands for (from the first one's start to the last one's end) and standing for them (the
token's words, numbers read out, are those words). --sweep tries the sentence pause and the
pause after which an open word no longer holds a sentence open (on the tuning set only:
choices are made there).

The two measures:
  plain    lower case, numbers read out as words ("25%" -> "twenty five percent", "10:30" ->
           "ten thirty"), everything but letters and apostrophes a space
  written  numbers read out as words in the same way, a hyphen a space, otherwise every
           word as written, with its capitals and the punctuation attached to it: "Please,"
           against "please" is an error. Against two written references: the prompts as the
           package writes them, and the same with each prompt written as a sentence (a
           capital first, a stop at the end where the package has none)
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numbers_as_words import number_words  # noqa: E402  (bench/velloran/numbers_as_words.py)

def plain_words(text):
    return re.sub(r"[^a-z' ]+", " ", number_words(text).lower()).split()


def written_words(text):
    return number_words(text).replace("-", " ").split()


def as_sentence(prompt):
    """A prompt as a sentence: the package writes some prompts without a capital or a stop
    ("please hold while I try to locate the person you are calling"); the second written
    reference gives them both, and changes nothing else."""
    prompt = prompt.strip()
    if not prompt:
        return prompt
    prompt = prompt[0].upper() + prompt[1:]
    return prompt if prompt.endswith((".", "?", "!")) else prompt + "."


def distance(ref, hyp):
    """Word-level edit distance (substitutions, insertions, deletions), by the bit-vector
    algorithm of Myers and Hyyroe: the same count as the textbook table, one word of the
    hypothesis at a time over all of the reference at once."""
    m = len(ref)
    if m == 0:
        return len(hyp)
    peq = {}
    for i, word in enumerate(ref):
        peq[word] = peq.get(word, 0) | (1 << i)
    full, top = (1 << m) - 1, 1 << (m - 1)
    pv, mv, score = full, 0, m
    for word in hyp:
        eq = peq.get(word, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = (mv | ~(xh | pv)) & full
        mh = pv & xh
        if ph & top:
            score += 1
        elif mh & top:
            score -= 1
        ph = ((ph << 1) | 1) & full
        mh = (mh << 1) & full
        pv = (mh | ~(xv | ph)) & full
        mv = ph & xv
    return score


def write(tool, heard_path, flags):
    with open(heard_path, encoding="utf-8") as f:
        out = subprocess.run([tool, "write", *flags], stdin=f, capture_output=True, text=True, check=True).stdout
    results = []
    for line in out.splitlines():
        if line.startswith("result "):
            _, start, end = line.split()
            results.append({"startMs": int(start), "endMs": int(end), "tokens": []})
        elif line.startswith("token "):
            times, text = line[len("token "):].split("\t", 1)
            start, end = times.split()
            results[-1]["tokens"].append({"text": text, "startMs": int(start), "endMs": int(end)})
    return results


def text_of(results):
    return " ".join("".join(t["text"] for t in r["tokens"]).strip() for r in results)


def heard_words(heard_path):
    """The heard words, as the writer takes them: no markers ("<s>", "<sil>", "[NOISE]",
    "++UM++"), "word(2)" as "word"."""
    words = []
    with open(heard_path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 3 or re.fullmatch(r"<.*>|\[.*\]|\+\+.*\+\+", parts[2]):
                continue
            words.append((int(parts[0]), int(parts[1]), re.sub(r"(?<=.)\(\d+\)$", "", parts[2])))
    return words


SAME_WORD = {"mister": "mr", "doctor": "dr", "missus": "mrs"}


def check_document(doc, written, heard):
    """Problems of Velloran's own document against the written form of the heard words."""
    problems = []
    if doc["text"] != text_of(written):
        problems.append("text differs from the written heard words")

    def said(words):
        return [SAME_WORD.get(w, w) for w in words if w != "and"]

    at = 0
    for segment in doc["segments"]:
        for token in segment["tokens"]:
            end = at
            while end < len(heard) and heard[end][1] != token["endMs"]:
                end += 1
            span = heard[at:end + 1]
            if not span or end == len(heard) or span[0][0] != token["startMs"]:
                problems.append(f"token {token['text']!r} {token['startMs']}-{token['endMs']} spans no heard words "
                                f"from {heard[at][0] if at < len(heard) else None}")
                return problems
            if said(plain_words(token["text"])) != said(plain_words(" ".join(w for _, _, w in span))):
                problems.append(f"token {token['text']!r} does not stand for the heard words {[w for _, _, w in span]}")
            at = end + 1
    if at != len(heard):
        problems.append(f"{len(heard) - at} heard words missing")
    return problems


VARIANTS = [
    ("today: the words as heard", ["--no-numbers", "--no-i", "--no-titles", "--no-names", "--no-sentences"]),
    ("written: every rule", []),
    ("  without sentences (capitals, stops)", ["--no-sentences"]),
    ("  without the model's odds (pause alone)", ["--odds-weight", "0"]),
    ("  without the model's odds, at a 150 ms pause", ["--odds-weight", "0", "--sentence-pause", "150"]),
    ("  open words hold under 800 ms", ["--open-words-hold", "800"]),
    ("  without commas", ["--comma-under", "0", "--comma-before-or", "0"]),
    ("  without the comma before \"or\"", ["--comma-before-or", "0"]),
    ("  the sentence rules before: pause 150 ms alone, 800 ms", ["--odds-weight", "0", "--sentence-pause", "150",
                                                                "--open-words-hold", "800", "--comma-under", "0",
                                                                "--comma-before-or", "0"]),
    ("  without questions", ["--no-questions"]),
    ("  without open words", ["--no-open-words"]),
    ("  open words hold at any pause", ["--open-words-hold", "1000000000"]),
    ("  without names", ["--no-names"]),
    ("  without I", ["--no-i"]),
    ("  without titles", ["--no-titles"]),
    ("  without numbers", ["--no-numbers"]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("voices")
    parser.add_argument("--set", default="heldout", choices=["heldout", "tuning"])
    parser.add_argument("--conditions", default="clean,phone,music,tempo125")
    parser.add_argument("--tool", default="build/bin/velloran_written_tool")
    parser.add_argument("--velloran")
    parser.add_argument("--sweep", action="store_true")
    parser.add_argument("--sweep-odds", help="weights of the language model's odds to try (ms a power of ten), e.g. 0,50,100")
    parser.add_argument("--sweep-pauses", default="150")
    parser.add_argument("--sweep-commas", help="pauses under which a break may be a comma, e.g. 200,300")
    parser.add_argument("--sweep-comma-odds", default="-1000", help="the odds under which it is, e.g. -1200,-1000")
    parser.add_argument("--extra", default="", help="flags added to every variant of a sweep, e.g. '--odds-weight 100'")
    parser.add_argument("--decode-only", action="store_true", help="only decode (fill the cache), measure nothing")
    args = parser.parse_args()
    if (args.sweep or args.sweep_odds or args.sweep_commas) and args.set != "tuning":
        sys.exit("--sweep chooses: on the tuning set only")
    folder = os.path.join(args.voices, args.set)
    cache = os.path.join(args.voices, "heard")
    os.makedirs(cache, exist_ok=True)
    conditions = args.conditions.split(",")
    with open(os.path.join(folder, "set.json"), encoding="utf-8") as f:
        recordings = [r for r in json.load(f) if r["condition"] in conditions]

    refs, sentence_refs, heard = {}, {}, {}
    for r in recordings:
        path = os.path.join(cache, f"{args.set}-{r['name']}.heard")
        if not os.path.exists(path):
            with open(path + ".part", "w", encoding="utf-8") as out:
                subprocess.run([args.tool, "heard", os.path.join(folder, r["audio"])], stdout=out, check=True)
            os.replace(path + ".part", path)
        heard[r["name"]] = path
        with open(os.path.join(folder, r["name"] + ".written.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        refs[r["name"]] = " ".join(" ".join(lines).split())
        sentence_refs[r["name"]] = " ".join(" ".join(as_sentence(line) for line in lines).split())

    if args.decode_only:
        return 0

    per_recording = {}

    def measure(flags):
        errors = [0, 0, 0]
        words = [0, 0, 0]
        for r in recordings:
            hyp = text_of(write(args.tool, heard[r["name"]], flags))
            for k, (ref, split) in enumerate([(refs[r["name"]], plain_words), (refs[r["name"]], written_words),
                                              (sentence_refs[r["name"]], written_words)]):
                e = distance(split(ref), split(hyp))
                errors[k] += e
                words[k] += len(split(ref))
                per_recording.setdefault(tuple(flags), {}).setdefault(r["name"], []).append(e)
        return [100.0 * e / n for e, n in zip(errors, words)]

    print(f"set {args.set}: {len(recordings)} recordings ({', '.join(conditions)}), "
          f"{sum(r['seconds'] for r in recordings) / 60:.1f} min")
    print(f"{'':58s} {'':>10s} {'as the package writes':>20s} {'each prompt a sentence':>23s}")
    print(f"{'variant':58s} {'plain WER':>10s} {'written WER':>13s} {'gap':>6s} {'written WER':>16s} {'gap':>6s}")
    variants = VARIANTS
    if args.sweep:
        variants = [(f"sentence pause {pause} ms", ["--sentence-pause", str(pause)])
                    for pause in (90, 100, 110, 120, 130, 150, 180, 200, 250, 300)]
        variants += [(f"open words hold under {hold} ms", ["--open-words-hold", str(hold)])
                     for hold in (300, 400, 500, 600, 800, 1200, 2000, 1000000000)]
    if args.sweep_odds:
        variants = [(f"odds {weight} ms, pause {pause} ms", ["--odds-weight", str(weight), "--sentence-pause", str(pause)])
                    for weight in args.sweep_odds.split(",")
                    for pause in args.sweep_pauses.split(",")]
    if args.sweep_commas:
        variants = [(f"commas under {under} ms below {odds}", ["--comma-under", under, "--comma-odds-below", odds])
                    for under in args.sweep_commas.split(",") for odds in args.sweep_comma_odds.split(",")]
    if args.extra:
        variants = [(name, flags + args.extra.split()) for name, flags in variants]
    for name, flags in variants:
        plain, written, sentences = measure(flags)
        print(f"{name:58s} {plain:10.1f} {written:13.1f} {written - plain:+6.1f} {sentences:16.1f} "
              f"{sentences - plain:+6.1f}", flush=True)

    if not (args.sweep or args.sweep_odds or args.sweep_commas):
        # The floor: on no recording may the written form make more errors than the words as
        # heard (which is what the engine's own command line prints), against either reference.
        today, written = per_recording[tuple(VARIANTS[0][1])], per_recording[tuple(VARIANTS[1][1])]
        worse = [name for name in today if any(w > t for w, t in zip(written[name][1:], today[name][1:]))]
        print(f"recordings on which the written form makes more errors than the words as heard: "
              f"{len(worse)} of {len(today)} {worse if worse else ''}")

    if args.velloran:
        bad = 0
        for r in recordings:
            doc = json.loads(subprocess.run([args.velloran, "transcribe", "--input", os.path.join(folder, r["audio"])],
                                            capture_output=True, text=True, check=True).stdout)
            problems = check_document(doc, write(args.tool, heard[r["name"]], []), heard_words(heard[r["name"]]))
            for p in problems:
                print(f"{r['name']}: {p}")
            bad += bool(problems)
        print(f"Velloran's documents: {len(recordings) - bad} of {len(recordings)} are the written heard words, "
              "every token spanning exactly the words it stands for")
        return 1 if bad else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
