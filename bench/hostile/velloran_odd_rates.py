#!/usr/bin/env python3
"""Peak memory and time of Velloran on audio whose container claims an odd sample rate: a
FLAC of 40 constant frames of 65535 samples at 1 Hz (562 bytes; a resampler that converts
a whole frame from 1 Hz to 16 kHz needs gigabytes for one), a 192 KB WAV at 1 Hz, and the
same FLAC at 4000 Hz, the lowest rate read (655 s of audio). Also Quistra on 200,000
random dots on 4000 x 4000 pixels (a page the engine cannot finish in a time a host can
wait for). Peak memory is the summed PSS of the process tree (process_tree.py).

    python3 bench/hostile/velloran_odd_rates.py [BUILD_DIR]
"""
import base64
import json
import os
import random
import struct
import sys
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))
import process_tree  # noqa: E402


def crc8(data):
    c = 0
    for b in data:
        c ^= b
        for _ in range(8):
            c = ((c << 1) ^ 0x07) & 0xFF if c & 0x80 else (c << 1) & 0xFF
    return c


def crc16(data):
    c = 0
    for b in data:
        c ^= b << 8
        for _ in range(8):
            c = ((c << 1) ^ 0x8005) & 0xFFFF if c & 0x8000 else (c << 1) & 0xFFFF
    return c


def constant_flac(rate, frames, block=65535):
    info = struct.pack(">HH", block, block) + b"\0" * 6
    info += ((rate << 44) | (15 << 36) | frames * block).to_bytes(8, "big") + b"\0" * 16
    out = b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info
    for i in range(frames):
        header = bytes([0xFF, 0xF8, 0x70, 0x08, i]) + struct.pack(">H", block - 1)
        frame = header + bytes([crc8(header)]) + b"\0" + struct.pack(">h", 1000 if i % 2 else -1000)
        out += frame + struct.pack(">H", crc16(frame))
    return out


def wav(rate, samples):
    data = bytes(random.getrandbits(8) for _ in range(samples * 2))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


def dots_request():
    width = height = 4000
    rows = [bytearray(b"\xff" * width) for _ in range(height)]
    for _ in range(200000):
        rows[random.randrange(height)][random.randrange(width)] = 0
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    return json.dumps({"image": base64.b64encode(png).decode()}).encode()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build")
    velloran = os.path.join(build, "bin", "Velloran")
    quistra = os.path.join(build, "bin", "Quistra")
    random.seed(7)
    with tempfile.TemporaryDirectory() as work:
        files = {"FLAC at 1 Hz, 65535-sample frames": constant_flac(1, 40),
                 "WAV at 1 Hz, 192 KB": wav(1, 96000),
                 "FLAC at 4000 Hz, 65535-sample frames": constant_flac(4000, 40)}
        print("| input | file bytes | exit | wall s | peak summed PSS MB | document |")
        print("|---|---|---|---|---|---|")
        for name, data in files.items():
            path = os.path.join(work, "input")
            with open(path, "wb") as f:
                f.write(data)
            out = os.path.join(work, "out")
            wall, _, peak, _, status = process_tree.run([velloran, "transcribe", "--input", path], memory=True,
                                                        every=0.01, stdout_path=out)
            with open(out, "rb") as f:
                document = f.read().decode(errors="replace").strip() or "(error document on stderr)"
            print(f"| {name} | {len(data)} | {status} | {wall:.2f} | {peak / 1024:.0f} | {document[:60]} |")
        request = os.path.join(work, "request")
        with open(request, "wb") as f:
            f.write(dots_request())
        wall, _, peak, out, status = process_tree.run([quistra], request, memory=True, every=0.05)
        print(f"| Quistra: 200,000 random dots, 4000 x 4000 | {os.path.getsize(request)} | {status} | {wall:.2f} | "
              f"{peak / 1024:.0f} | {out.decode()[:60]} |")


if __name__ == "__main__":
    main()
