"""Checks one transcription document: its invariants, and that the given phrases are in it.

    check_transcript.py DOCUMENT PHRASE...
"""
import json
import sys

WHITE = " \t\n\r\x0b\x0c\x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000"


def problems(doc, phrases):
    segments = doc["segments"]
    if sorted(doc) != ["segments", "text"]:
        yield f"keys {sorted(doc)}"
    if not segments:
        yield "no segments"
    if doc["text"] != " ".join(s["text"] for s in segments):
        yield "text is not the segment texts joined by spaces"
    previous = None
    for s in segments:
        if not s["text"] or s["text"] != s["text"].strip(WHITE):
            yield f"segment text not trimmed: {s['text']!r}"
        if not 0 <= s["startMs"] <= s["endMs"]:
            yield f"segment times {s['startMs']}..{s['endMs']}"
        if previous and (previous["startMs"], previous["endMs"]) > (s["startMs"], s["endMs"]):
            yield "segments out of order"
        previous = s
        if not s["tokens"]:
            yield f"no tokens in {s['text']!r}"
        if "".join(t["text"] for t in s["tokens"]) != s["text"]:
            yield f"tokens do not spell {s['text']!r}"
        for t in s["tokens"]:
            if not t["text"] or not s["startMs"] <= t["startMs"] <= t["endMs"] <= s["endMs"]:
                yield f"token {t}"
    for phrase in phrases:
        if phrase not in doc["text"]:
            yield f"missing {phrase!r} in {doc['text']!r}"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        raw = f.read()
    if not raw.endswith("}\n") or raw.count("\n") != 1:
        print("not one line of JSON")
        return 1
    found = list(problems(json.loads(raw), sys.argv[2:]))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
