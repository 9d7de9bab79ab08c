#!/usr/bin/python3
"""Makes the screen set: screenshots of realistic pages drawn by headless Chromium, and for
each the truth, the words the browser laid out and where it drew them.

    /usr/bin/python3 bench/quistra/screens/make_screens.py [--only NAME ...] [--keep-html DIR]

Needs chromium and ImageMagick (only to write the JPEG frames) and the fonts the pages name
(fonts-dejavu-core, fonts-liberation2, fonts-noto-core); the benchmark needs none of them,
it reads the committed files in set/. The pages (pages.py) are filled from the committed
text snapshot (texts/, made by collect_texts.py) with fixed seeds, so a run on the same
Chromium and fonts draws the same pixels.

Each screen is drawn through the DevTools protocol (--remote-debugging-pipe) at its viewport
and device scale factor. truth.js lists every word (text between white space) with its boxes
from Range.getClientRects(); the page is then drawn a second time with all text transparent,
and the pixels that differ inside a word's box are its ink. Boxes are in image pixels,
origin at the top left: [left, top, right, bottom].

The screen-share frames are the 1920 x 1080 renders scaled to 1280 x 720 (ImageMagick's
default filter) and written as JPEG at quality 60, their boxes scaled by 2/3.
"""
import argparse
import base64
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

import numpy

import pages

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "set")
CONVERT = "/usr/bin/convert"

# name, kind, CSS viewport width, height, device scale factor
SCREENS = [
    ("chat", "chat", 1920, 1080, 1),
    ("dashboard", "dashboard", 1920, 1080, 1),
    ("spreadsheet", "spreadsheet", 1920, 1080, 1),
    ("code_light", "code_light", 1920, 1080, 1),
    ("code_dark", "code_dark", 1920, 1080, 1),
    ("terminal", "terminal", 1920, 1080, 1),
    ("slide_light", "slide_light", 1920, 1080, 1),
    ("slide_dark", "slide_dark", 1920, 1080, 1),
    ("email", "email", 1920, 1080, 1),
    ("form", "form", 1280, 800, 1),
    ("article", "article", 1280, 800, 1),
    ("chat_2x", "chat", 960, 600, 2),
    ("dashboard_2x", "dashboard", 960, 600, 2),
    ("spreadsheet_2x", "spreadsheet", 960, 600, 2),
    ("code_dark_2x", "code_dark", 960, 600, 2),
    ("email_2x", "email", 960, 600, 2),
]
# The 720p JPEG frames: made from these renders.
FRAMES = ["chat", "dashboard", "spreadsheet", "code_light", "code_dark", "terminal", "email", "slide_dark"]
FRAME_SIZE = (1280, 720)
FRAME_QUALITY = 60
SEED = 20261218

HIDE_TEXT = ("*, *::before, *::after { color: transparent !important; "
             "-webkit-text-fill-color: transparent !important; text-shadow: none !important; }")


class Browser:
    """Headless Chromium driven over --remote-debugging-pipe (fd 3 in, fd 4 out)."""

    def __init__(self):
        to_browser, self._write = os.pipe()
        self._read, from_browser = os.pipe()

        def plumb():  # in the child, before the descriptors outside pass_fds are closed
            into, out_of = os.dup(to_browser), os.dup(from_browser)
            os.dup2(into, 3)
            os.dup2(out_of, 4)

        self._profile = tempfile.mkdtemp(prefix="screens-chromium-")
        self._process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--remote-debugging-pipe", "--disable-gpu",
             "--hide-scrollbars", "--force-color-profile=srgb", "--disable-lcd-text",
             "--font-render-hinting=none", "--disable-extensions", "--mute-audio",
             f"--user-data-dir={self._profile}", "about:blank"],
            pass_fds=(3, 4), preexec_fn=plumb,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self._buffer = b""
        self._id = 0

    def call(self, method, params=None, session=None):
        self._id += 1
        message = {"id": self._id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._write, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self._buffer:
                chunk = os.read(self._read, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium closed the pipe")
                self._buffer += chunk
            raw, self._buffer = self._buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self._id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        self._process.wait(timeout=30)
        os.close(self._write)
        os.close(self._read)
        shutil.rmtree(self._profile, ignore_errors=True)


def evaluate(browser, session, expression):
    reply = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                              "awaitPromise": True}, session)
    if "exceptionDetails" in reply:
        raise RuntimeError(json.dumps(reply["exceptionDetails"])[:2000])
    return reply["result"].get("value")


def screenshot(browser, session):
    data = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False}, session)["data"]
    return base64.b64decode(data)


def pixels(png_bytes):
    """The PNG as an H x W x 3 array (decoded by ImageMagick)."""
    size = subprocess.run([CONVERT, "png:-", "-format", "%w %h", "info:"], input=png_bytes,
                          capture_output=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run([CONVERT, "png:-", "-depth", "8", "rgb:-"], input=png_bytes,
                         capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height, width, 3)


def ink_box(mask, box):
    """The bounding box of the ink inside a box (image pixels), or None."""
    height, width = mask.shape
    left, top = max(0, int(box[0])), max(0, int(box[1]))
    right, bottom = min(width, int(numpy.ceil(box[2]))), min(height, int(numpy.ceil(box[3])))
    if right <= left or bottom <= top:
        return None
    part = mask[top:bottom, left:right]
    rows, cols = numpy.flatnonzero(part.any(axis=1)), numpy.flatnonzero(part.any(axis=0))
    if not len(rows):
        return None
    return [left + int(cols[0]), top + int(rows[0]), left + int(cols[-1]) + 1, top + int(rows[-1]) + 1]


def render(browser, name, kind, width, height, scale, texts, keep_html):
    html = pages.KINDS[kind](texts, random.Random(SEED))
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(html)
        path = f.name
    if keep_html:
        shutil.copy(path, os.path.join(keep_html, name + ".html"))
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    try:
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False}, session)
        browser.call("Page.enable", {}, session)
        browser.call("Page.navigate", {"url": "file://" + path}, session)
        evaluate(browser, session, "new Promise(r => { const go = () => document.fonts.ready.then(() => "
                                   "requestAnimationFrame(() => requestAnimationFrame(r))); "
                                   "document.readyState === 'complete' ? go() : addEventListener('load', go); })")
        with open(os.path.join(HERE, "truth.js")) as f:
            script = f.read()
        for _ in range(3):
            truth = json.loads(evaluate(browser, session, f"({script})(true)"))
            if not truth["hidden"]:
                break
        else:
            raise RuntimeError(f"{name}: words still cut off after hiding them")
        evaluate(browser, session, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        drawn = screenshot(browser, session)
        evaluate(browser, session, "(() => { const s = document.createElement('style'); "
                                   f"s.textContent = {json.dumps(HIDE_TEXT)}; document.head.appendChild(s); }})()")
        evaluate(browser, session, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        blank = screenshot(browser, session)
        again = json.loads(evaluate(browser, session, f"({script})(false)"))
        if [w["box"] for w in again["words"]] != [w["box"] for w in truth["words"]]:
            raise RuntimeError(f"{name}: the layout moved when the text was hidden")
    finally:
        browser.call("Target.closeTarget", {"targetId": target})
        os.unlink(path)
    image = pixels(drawn)
    mask = (numpy.abs(image.astype(numpy.int16) - pixels(blank).astype(numpy.int16)).max(axis=2) > 24)
    words = []
    for w in truth["words"]:
        box = [round(v * scale, 2) for v in w["box"]]
        words.append({"text": w["text"], "box": box,
                      "ink": ink_box(mask, box),
                      "rects": [[round(v * scale, 2) for v in r] for r in w["rects"]]})
    shapes = [{"kind": s["kind"], "box": [round(v * scale, 2) for v in s["box"]]} for s in truth["shapes"]]
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(drawn)
    record = {"image": name + ".png", "kind": kind, "width": image.shape[1], "height": image.shape[0],
              "css_viewport": [width, height], "device_scale_factor": scale, "words": words, "shapes": shapes}
    write_truth(name, record)
    return record


def write_truth(name, record):
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump(record, f, separators=(",", ":"))
        f.write("\n")


def frame(name, record):
    """The render as a downscaled JPEG screen-share frame, with the truth scaled to it."""
    out = name + "_720p.jpg"
    subprocess.run([CONVERT, os.path.join(OUT, record["image"]), "-resize", "%dx%d!" % FRAME_SIZE,
                    "-quality", str(FRAME_QUALITY), "-sampling-factor", "4:2:0", "-strip",
                    os.path.join(OUT, out)], check=True)
    sx, sy = FRAME_SIZE[0] / record["width"], FRAME_SIZE[1] / record["height"]

    def scaled(box):
        return None if box is None else [round(box[0] * sx, 2), round(box[1] * sy, 2), round(box[2] * sx, 2), round(box[3] * sy, 2)]

    frame_record = dict(record, image=out, width=FRAME_SIZE[0], height=FRAME_SIZE[1], scaled_from=record["image"],
                        jpeg_quality=FRAME_QUALITY,
                        words=[{"text": w["text"], "box": scaled(w["box"]), "ink": scaled(w["ink"]),
                                "rects": [scaled(r) for r in w["rects"]]} for w in record["words"]],
                        shapes=[{"kind": s["kind"], "box": scaled(s["box"])} for s in record["shapes"]])
    write_truth(name + "_720p", frame_record)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", nargs="*", help="screen names to make (default: all)")
    parser.add_argument("--keep-html", help="also write each page's HTML into this folder")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    if args.keep_html:
        os.makedirs(args.keep_html, exist_ok=True)
    texts = pages.load()
    browser = Browser()
    try:
        for name, kind, width, height, scale in SCREENS:
            if args.only and name not in args.only:
                continue
            record = render(browser, name, kind, width, height, scale, texts, args.keep_html)
            inked = sum(1 for w in record["words"] if w["ink"])
            print(f"{name}: {record['width']}x{record['height']}, {len(record['words'])} words "
                  f"({inked} with ink), {len(record['shapes'])} shapes")
            if name in FRAMES:
                frame(name, record)
                print(f"{name}_720p: {FRAME_SIZE[0]}x{FRAME_SIZE[1]} JPEG q{FRAME_QUALITY}")
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
