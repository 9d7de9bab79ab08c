"""Word error rate of a hypothesis against a reference, both plain text or a Velloran
transcription document, in percent.

    wer.py REFERENCE HYPOTHESIS
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numbers_as_words import number_words  # noqa: E402


def words(path):
    with open(path, encoding="utf-8") as f:
        raw = f.read()
    try:
        raw = json.loads(raw)["text"]
    except (ValueError, KeyError, TypeError):
        pass
    return re.sub(r"[^a-z' ]+", " ", number_words(raw).lower()).split()


def distance(ref, hyp):
    row = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        previous, row[0] = row[0], i
        for j, h in enumerate(hyp, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (r != h))
    return row[-1]


if __name__ == "__main__":
    ref, hyp = words(sys.argv[1]), words(sys.argv[2])
    print(f"{100.0 * distance(ref, hyp) / max(1, len(ref)):.1f}")
