#!/usr/bin/env python3
"""Builds the real-voice sets of Velloran's accuracy benchmark from installed Debian packages:
meeting-like recordings of a studio-recorded human voice (the prompts of
asterisk-core-sounds-en-g722, 16 kHz G.722) with their exact texts (the prompt list
/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz, "name: Text."), and the
conditions real recordings have, made from them at run time.

    python3 bench/velloran/voices/make_sets.py OUT_DIR [--seconds 240]

Nothing of the packages is kept in this repository: audio and texts are assembled here, into
OUT_DIR (e.g. build/voices), in two sets kept apart:

    OUT_DIR/tuning/    choices are made by measuring on these
    OUT_DIR/heldout/   only reported on

A prompt belongs to one set only, chosen by a hash of its name (deterministic, independent
of the prompt's text or length). In each set: recordings of about --seconds seconds (prompts
in an order fixed by a hash, joined by pauses of 0.15 to 3 s drawn from a seeded generator,
over a quiet room tone at the prompts' own noise level), a list of isolated words (the
digits, letters and spelling alphabet prompts), and every recording in each condition:

    clean     the recording itself (16 kHz mono WAV)
    phone     8 kHz mu-law, 300-3400 Hz band
    mp3       MP3 at 32 kbit/s
    opus      Opus at 12 kbit/s (Ogg)
    music     music 15 dB under the speech (asterisk-moh-opsound-wav)
    babble    three streams of the set's other prompts, each 21 dB under the speech
    tempo125  tempo 1.25 (sox tempo -s: pitch kept)
    tempo085  tempo 0.85
    silences  the same prompts with three pauses of 30 s
    stereo    speech in the left channel of a stereo file, the right one silent
    clipped   12 dB louder, clipped

Each file NAME.EXT comes with
    NAME.txt           the plain reference, one prompt a line: lower-case words (digits spelled)
    NAME.written.txt   the written reference, one prompt a line, exactly as the prompt list has it
    NAME.regions.json  [{"startMs", "endMs", "prompt"}]: each prompt's speech as assembled,
                       measured from the prompt audio's own non-silent span (10 ms frames
                       within 35 dB of its loudest one)
and OUT_DIR/SET/set.json lists them: [{"name", "audio", "recording", "condition", "seconds"}].

Needs: asterisk-core-sounds-en, asterisk-core-sounds-en-g722, asterisk-moh-opsound-wav, sox,
ffmpeg (scripts/deps/bench.txt).
"""
import argparse
import array
import gzip
import hashlib
import json
import math
import os
import random
import re
import subprocess
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

RATE = 16000
FRAME = RATE // 100  # 10 ms
SOUNDS = "/usr/share/asterisk/sounds/en_US_f_Allison"
TEXTS = "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"
MUSIC = "/usr/share/asterisk/moh/macroform-the_simplicity.wav"
WORD_FOLDERS = ("digits/", "letters/", "phonetic/")
NUMBERS = "zero one two three four five six seven eight nine".split()
CONDITIONS = ["clean", "phone", "mp3", "opus", "music", "babble", "tempo125", "tempo085", "silences", "stereo",
              "clipped"]


def digest(text):
    return int(hashlib.sha1(text.encode()).hexdigest(), 16)


def set_of(name):
    return "tuning" if digest("set:" + name) % 2 == 0 else "heldout"


def prompts():
    """(name, written text) of every prompt whose words a reference can state: no bracketed
    descriptions, no symbols read out (#, *), no numbers of more than one digit."""
    found = []
    with gzip.open(TEXTS, "rt", encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";") or ":" not in line:
                continue
            name, text = line.split(":", 1)
            name, text = name.strip(), text.strip()
            if not text or name.startswith("silence/") or re.search(r"[\[\]#*<>]|\d\d|\d[.,]\d|\d[A-Za-z]", text):
                continue
            if not os.path.exists(os.path.join(SOUNDS, name + ".g722")):
                continue
            found.append((name, text))
    return found


def plain(text):
    """The words as WER compares them: lower case, digits spelled, punctuation gone."""
    text = re.sub(r"\d", lambda m: " " + NUMBERS[int(m.group())] + " ", text)
    return " ".join(re.sub(r"[^a-z' ]+", " ", text.lower()).split())


def decode(path):
    """The prompt's samples, 16 kHz mono s16, as bytes."""
    return subprocess.check_output(["ffmpeg", "-v", "quiet", "-i", path, "-f", "s16le", "-ar", str(RATE), "-ac", "1",
                                    "-"])


def speech_span(samples):
    """First and last sample of the 10 ms frames within 35 dB of the loudest frame (at
    least 64 steps RMS)."""
    levels = [audioop.rms(samples[i:i + 2 * FRAME], 2) for i in range(0, len(samples), 2 * FRAME)]
    if not levels:
        return 0, 0
    threshold = max(max(levels) * 10 ** (-35 / 20), 64)
    loud = [i for i, level in enumerate(levels) if level >= threshold]
    if not loud:
        return 0, len(samples) // 2
    return loud[0] * FRAME, min(len(samples) // 2, (loud[-1] + 1) * FRAME)


def room_tone(count, seed):
    """count samples of quiet noise (about 4 steps RMS, as the prompts' own edges), the same
    for the same seed."""
    state = seed & 0xFFFFFFFF
    out = array.array("h", bytes(2 * count))
    for i in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = ((state >> 16) % 15) - 7
    return out.tobytes()


def write_wav(path, samples, rate=RATE):
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples)


class Prompt:
    def __init__(self, name, text):
        self.name, self.text = name, text
        data = decode(os.path.join(SOUNDS, name + ".g722"))
        start, end = speech_span(data)
        # Keep 100 ms of the prompt's own edges around its speech.
        margin = FRAME * 10
        self.first = max(0, start - margin)
        self.samples = data[2 * self.first:2 * min(len(data) // 2, end + margin)]
        self.start, self.end = start - self.first, end - self.first  # speech within self.samples


def assemble(items, pauses, seed):
    """items joined; pauses[i] (s) is the gap between the speech of item i and of item i+1.
    Returns (samples, regions)."""
    parts, regions, at = [], [], 0
    for i, prompt in enumerate(items):
        if i > 0:
            # Room tone so that the speech of the two prompts is pauses[i-1] apart.
            gap = int(round(pauses[i - 1] * RATE)) - (len(items[i - 1].samples) // 2 - items[i - 1].end) - prompt.start
            gap = max(0, gap)
            parts.append(room_tone(gap, seed + i))
            at += gap
        parts.append(prompt.samples)
        regions.append({"startMs": round(1000 * (at + prompt.start) / RATE), "endMs": round(1000 * (at + prompt.end) / RATE),
                        "prompt": prompt.name})
        at += len(prompt.samples) // 2
    return b"".join(parts), regions


def draw_pauses(count, rng, words=False):
    pauses = []
    for _ in range(count):
        if words:
            pauses.append(rng.uniform(0.7, 1.6))
            continue
        roll = rng.random()
        if roll < 0.2:
            pauses.append(rng.uniform(0.15, 0.28))  # the same speaker going on: no pause to cut at
        elif roll < 0.9:
            pauses.append(rng.uniform(0.35, 1.5))
        else:
            pauses.append(rng.uniform(1.5, 3.0))
    return pauses


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def rms_db(samples, regions):
    """The speech's RMS in dBFS over its regions."""
    total, count = 0.0, 0
    for r in regions:
        a, b = r["startMs"] * RATE // 1000, r["endMs"] * RATE // 1000
        piece = samples[2 * a:2 * b]
        if piece:
            total += audioop.rms(piece, 2) ** 2 * (len(piece) // 2)
            count += len(piece) // 2
    return 20 * math.log10(math.sqrt(total / max(1, count)) / 32768)


def write_texts(base, items, regions):
    with open(base + ".txt", "w", encoding="utf-8") as f:
        f.writelines(plain(p.text) + "\n" for p in items)
    with open(base + ".written.txt", "w", encoding="utf-8") as f:
        f.writelines(p.text + "\n" for p in items)
    with open(base + ".regions.json", "w", encoding="utf-8") as f:
        json.dump(regions, f, indent=0)
        f.write("\n")


def scaled(regions, factor):
    return [dict(r, startMs=round(r["startMs"] * factor), endMs=round(r["endMs"] * factor)) for r in regions]


def make_set(folder, set_name, sentences, words, seconds, tmp):
    os.makedirs(folder, exist_ok=True)
    listing = []
    order = sorted(sentences, key=lambda p: digest("order:" + p.name))
    groups, group, length = [], [], 0.0
    for prompt in order:
        group.append(prompt)
        length += len(prompt.samples) / 2 / RATE + 1.0
        if length >= seconds:
            groups.append(group)
            group, length = [], 0.0
    if group:
        if groups and length < seconds / 2:
            groups[-1] += group
        else:
            groups.append(group)

    def add(name, audio, recording, condition, items, regions):
        base = os.path.join(folder, name)
        write_texts(base, items, regions)
        seconds_now = float(subprocess.check_output(["soxi", "-D", os.path.join(folder, audio)], text=True)) \
            if not audio.endswith((".opus", ".mp3")) else float(subprocess.check_output(
                ["ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0",
                 os.path.join(folder, audio)], text=True))
        listing.append({"name": name, "audio": audio, "recording": recording, "condition": condition,
                        "seconds": round(seconds_now, 2)})

    for n, items in enumerate(groups, 1):
        rec = f"meeting{n}"
        seed = digest(f"{set_name}:{rec}") & 0xFFFFFF
        rng = random.Random(seed)
        pauses = draw_pauses(len(items) - 1, rng)
        samples, regions = assemble(items, pauses, seed)
        clean = os.path.join(folder, rec + ".wav")
        write_wav(clean, samples)
        add(rec, rec + ".wav", rec, "clean", items, regions)
        speech = rms_db(samples, regions)
        total = len(samples) / 2 / RATE

        def out(condition, ext="wav"):
            return f"{rec}-{condition}", f"{rec}-{condition}.{ext}", os.path.join(folder, f"{rec}-{condition}.{ext}")

        name, audio, path = out("phone")
        run(["sox", clean, "-e", "u-law", "-r", "8000", path, "sinc", "300-3400"])
        add(name, audio, rec, "phone", items, regions)
        name, audio, path = out("mp3", "mp3")
        run(["ffmpeg", "-v", "quiet", "-y", "-i", clean, "-c:a", "libmp3lame", "-b:a", "32k", path])
        add(name, audio, rec, "mp3", items, regions)
        name, audio, path = out("opus", "opus")
        run(["ffmpeg", "-v", "quiet", "-y", "-i", clean, "-c:a", "libopus", "-b:a", "12k", path])
        add(name, audio, rec, "opus", items, regions)

        # Music 15 dB under the speech: the package's piece, looped to the recording's length.
        music = os.path.join(tmp, "music.wav")
        run(["sox", MUSIC, "-r", str(RATE), "-c", "1", "-b", "16", music, "repeat", str(int(total // 270) + 1),
             "trim", "0", f"{total:.3f}"])
        music_level = float(subprocess.check_output(["sox", music, "-n", "stats"], stderr=subprocess.STDOUT,
                                                    text=True).split("RMS lev dB")[1].split()[0])
        name, audio, path = out("music")
        run(["sox", "-m", clean, "-v", f"{10 ** ((speech - 15 - music_level) / 20):.5f}", music, path])
        add(name, audio, rec, "music", items, regions)

        # Babble: three streams of the set's other prompts, each 21 dB under the speech.
        others = [p for p in order if p not in items]
        streams = []
        for s in range(3):
            picked, length = [], 0.0
            srng = random.Random(seed + 100 + s)
            while length < total and others:
                p = srng.choice(others)
                picked.append(p)
                length += len(p.samples) / 2 / RATE + 0.3
            bab, bab_regions = assemble(picked, [0.3] * len(picked), seed + 200 + s)
            bpath = os.path.join(tmp, f"babble{s}.wav")
            write_wav(bpath, bab[:len(samples)])
            streams.append((bpath, rms_db(bab, bab_regions)))
        name, audio, path = out("babble")
        command = ["sox", "-m", clean]
        for bpath, level in streams:
            command += ["-v", f"{10 ** ((speech - 21 - level) / 20):.5f}", bpath]
        run(command + [path])
        add(name, audio, rec, "babble", items, regions)

        for condition, tempo in (("tempo125", 1.25), ("tempo085", 0.85)):
            name, audio, path = out(condition)
            run(["sox", clean, path, "tempo", "-s", str(tempo)])
            add(name, audio, rec, condition, items, scaled(regions, 1 / tempo))

        # Three pauses of 30 s, at about a quarter, a half and three quarters of the way.
        long_pauses = list(pauses)
        for q in (1, 2, 3):
            long_pauses[min(len(long_pauses) - 1, q * len(long_pauses) // 4)] = 30.0
        long_samples, long_regions = assemble(items, long_pauses, seed)
        name, audio, path = out("silences")
        write_wav(path, long_samples)
        add(name, audio, rec, "silences", items, long_regions)

        name, audio, path = out("stereo")
        run(["sox", clean, "-c", "2", path, "remix", "1", "0"])
        add(name, audio, rec, "stereo", items, regions)
        name, audio, path = out("clipped")
        run(["sox", clean, path, "gain", "12"])
        add(name, audio, rec, "clipped", items, regions)
        print(f"{set_name}/{rec}: {len(items)} prompts, {total:.0f} s", flush=True)

    # The isolated words: one list a set.
    items = sorted(words, key=lambda p: digest("order:" + p.name))
    seed = digest(f"{set_name}:words") & 0xFFFFFF
    samples, regions = assemble(items, draw_pauses(len(items) - 1, random.Random(seed), words=True), seed)
    write_wav(os.path.join(folder, "words.wav"), samples)
    add("words", "words.wav", "words", "words", items, regions)
    print(f"{set_name}/words: {len(items)} words, {len(samples) / 2 / RATE:.0f} s", flush=True)
    with open(os.path.join(folder, "set.json"), "w", encoding="utf-8") as f:
        json.dump(listing, f, indent=1)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, default=240.0, help="length of a recording, about")
    args = parser.parse_args()
    for needed in (SOUNDS, TEXTS, MUSIC):
        if not os.path.exists(needed):
            sys.exit(f"make_sets.py: no {needed}: install the packages of scripts/deps/bench.txt")
    import tempfile
    everything = [Prompt(name, text) for name, text in prompts()]
    with tempfile.TemporaryDirectory() as tmp:
        for set_name in ("tuning", "heldout"):
            mine = [p for p in everything if set_of(p.name) == set_name]
            words = [p for p in mine if p.name.startswith(WORD_FOLDERS)]
            sentences = [p for p in mine if not p.name.startswith(WORD_FOLDERS)]
            make_set(os.path.join(args.out, set_name), set_name, sentences, words, args.seconds, tmp)


if __name__ == "__main__":
    main()
