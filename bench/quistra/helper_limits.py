#!/usr/bin/env python3
"""What the largest and slowest images cost Quistra's engine helper, against the limits it
is held to (text_recognition/engines/host/helper_limits.h): processor time, wall time, peak
address space (VmPeak) and resident memory (VmHWM) of the helper, sampled from /proc while
it runs, and the share of its reading budget used.

    python3 bench/quistra/helper_limits.py [--quick] [path/to/Quistra]

Images, made in a temporary folder: a blank 50-megapixel PNG; a 49-megapixel RLE8 BMP of a
few hundred kilobytes; a 48-megapixel progressive JPEG of noise; a 50-megapixel RGB PNG of
noise (the largest decode, and the engine on a photo-like page); a page of dense 12-point
text (1440 x 2000, from the GPL's text) and the same page ten times over, a 1440 x 20000
capture (the engine's page layout grows faster than the page). The dense capture takes the
engine over ten minutes; --quick leaves it out.

Needs: ImageMagick, /usr/share/common-licenses/GPL-3, a built Quistra.
"""
import argparse
import base64
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The shipped limits (helper_limits.cpp).
READING_BASE_CPU, READING_CPU_PER_MEGAPIXEL, WALL_PER_CPU = 60, 50, 3


def png(path, width, height, rows, colour=False):
    """Writes a PNG of 8-bit gray (or RGB) rows, each a bytes object."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = zlib.compressobj(6)
    data = b"".join(raw.compress(b"\0" + row) for row in rows) + raw.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2 if colour else 0, 0, 0, 0))
                + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def rle8_bmp(path, width, height):
    """A 4-colour RLE8 BMP of bands: runs of 255 pixels, an end of line after each row."""
    data = bytearray()
    for y in range(height):
        x = 0
        while x < width:
            n = min(255, width - x)
            data += bytes([n, (y // 50 + x // 255) % 4])
            x += n
        data += b"\0\0"
    data += b"\0\1"
    offset = 14 + 40 + 16
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
                + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 4, 0)
                + bytes([0, 0, 0, 0, 255, 255, 255, 0, 128, 128, 128, 0, 200, 200, 200, 0]) + bytes(data))


def dense_page(folder):
    """1440 x 2000 of 12-point DejaVu Sans, 98 lines at a 20-pixel pitch: its gray rows."""
    words = open("/usr/share/common-licenses/GPL-3").read().replace("%", "").replace("\\", "").split()
    args = ["convert", "-size", "1440x2000", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "12", "-fill", "black"]
    for n in range(98):
        args += ["-annotate", f"+10+{16 + 20 * n}", " ".join(words[18 * n:18 * n + 18])]
    raw = os.path.join(folder, "page.gray")
    subprocess.run(args + ["-depth", "8", "gray:" + raw], check=True)
    data = open(raw, "rb").read()
    return [data[1440 * y:1440 * (y + 1)] for y in range(2000)]


def images(folder, quick):
    made = []
    path = os.path.join(folder, "blank.png")
    png(path, 7071, 7071, [b"\xff" * 7071] * 7071)
    made.append(("blank PNG 7071 x 7071", path, 7071, 7071))
    path = os.path.join(folder, "bands.bmp")
    rle8_bmp(path, 7000, 7000)
    made.append(("RLE8 BMP 7000 x 7000", path, 7000, 7000))
    path = os.path.join(folder, "noise.jpg")
    subprocess.run(["convert", "-size", "8000x6000", "xc:gray", "+noise", "Random", "-interlace", "Plane",
                    "-quality", "90", path], check=True)
    made.append(("progressive JPEG of noise 8000 x 6000", path, 8000, 6000))
    path = os.path.join(folder, "noise.png")
    rng = random.Random(1)
    png(path, 7071, 7071, [rng.randbytes(3 * 7071) for _ in range(7071)], colour=True)
    made.append(("RGB PNG of noise 7071 x 7071", path, 7071, 7071))
    page = dense_page(folder)
    path = os.path.join(folder, "dense.png")
    png(path, 1440, 2000, page)
    made.append(("dense text 1440 x 2000", path, 1440, 2000))
    if not quick:
        path = os.path.join(folder, "dense-capture.png")
        png(path, 1440, 20000, page * 10)
        made.append(("dense text 1440 x 20000", path, 1440, 20000))
    return made


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def measure(quistra, image, folder):
    request = os.path.join(folder, "request.json")
    with open(image, "rb") as f, open(request, "w") as out:
        out.write('{"image":"%s"}' % base64.b64encode(f.read()).decode())
    seen = {"cpu": 0.0, "VmPeak": 0, "VmHWM": 0}
    started = time.perf_counter()
    process = subprocess.Popen([quistra], stdin=open(request, "rb"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = []
    reader = threading.Thread(target=lambda: output.append(process.communicate()))
    reader.start()
    tick = os.sysconf("SC_CLK_TCK")
    while reader.is_alive():
        for helper in children(process.pid):
            try:
                for line in open(f"/proc/{helper}/status"):
                    key = line.split(":")[0]
                    if key in ("VmPeak", "VmHWM"):
                        seen[key] = max(seen[key], int(line.split()[1]) // 1024)
                fields = open(f"/proc/{helper}/stat").read().rsplit(")", 1)[1].split()
                seen["cpu"] = max(seen["cpu"], (int(fields[11]) + int(fields[12])) / tick)
            except (OSError, IndexError, ValueError):
                pass
        time.sleep(0.02)
    reader.join()
    wall = time.perf_counter() - started
    out, err = output[0]
    return wall, seen, len(json.loads(out)["items"]), len(err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quistra", nargs="?", default=os.path.join(TOP, "build", "bin", "Quistra"))
    parser.add_argument("--quick", action="store_true", help="leave out the dense 1440 x 20000 capture")
    args = parser.parse_args()
    with open("/proc/loadavg") as f:
        print("load average at the start:", " ".join(f.read().split()[:3]))
    print("| image | megapixels | helper CPU (s) | wall (s) | reading budget (s) | budget used | VmPeak (MB) | VmHWM (MB) | items | stderr bytes |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for label, image, width, height in images(folder, args.quick):
            megapixels = width * height / 1e6
            budget = READING_BASE_CPU + READING_CPU_PER_MEGAPIXEL * megapixels
            wall, seen, items, err = measure(args.quistra, image, folder)
            print(f"| {label} | {megapixels:.1f} | {seen['cpu']:.1f} | {wall:.1f} | {budget:.0f} | "
                  f"{100 * seen['cpu'] / budget:.0f} % | {seen['VmPeak']} | {seen['VmHWM']} | {items} | {err} |", flush=True)
    with open("/proc/loadavg") as f:
        print("load average at the end:", " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    sys.exit(main())
