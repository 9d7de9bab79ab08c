#!/usr/bin/python3
"""Draws the screen sets into the build folder: screenshots of realistic pages drawn by
headless Chromium, and for each the truth, the words the browser laid out and where it drew
them.

    /usr/bin/python3 bench/quistra/screens/make_screens.py --texts DIR --out DIR [--set SET] [--only NAME ...]

DIR of --texts holds the texts collect_texts.py took from this machine (one JSON per set);
--out gets SET/NAME.png (or .jpg, .webp) and SET/NAME.json for every screen of sets.txt.
Needs chromium, ImageMagick, python3-numpy (Debian's Python, hence /usr/bin/python3), ffmpeg
for the H.264 frames, and the fonts the pages name (scripts/deps/bench-screens.txt). The
pages (pages.py) are filled with fixed seeds, so a run on the same Chromium, fonts and
texts draws the same pixels.

Each screen is drawn through the DevTools protocol (--remote-debugging-pipe) at its viewport
and device scale factor. truth.js lists every word (text between white space) with its boxes
from Range.getClientRects(); the page is then drawn a second time with all text transparent,
and the pixels that differ inside a word's box are its ink. Boxes are in image pixels,
origin at the top left: [left, top, right, bottom]. A screen made from another's render
(sets.txt: from=) is turned, blurred, scaled or encoded by ImageMagick or ffmpeg, and its
truth turned and scaled with it.
"""
import argparse
import base64
import json
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

import numpy

import pages

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = os.path.join(HERE, "sets.txt")
CONVERT = "/usr/bin/convert"
SEEDS = {"tuning": 20261218, "heldout": 20261219}
POST = ("from", "rotate", "blur", "resize", "jpeg", "webp", "h264", "scored")

HIDE_TEXT = ("*, *::before, *::after { color: transparent !important; "
             "-webkit-text-fill-color: transparent !important; text-shadow: none !important; }")


def screens(path=SETS):
    """[{set, name, kind, width, height, scale, options}] in file order."""
    out = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = shlex.split(line)
            options = dict(w.split("=", 1) for w in words[6:])
            scale = float(words[5])
            out.append({"set": words[0], "name": words[1], "kind": words[2], "width": int(words[3]),
                        "height": int(words[4]), "scale": int(scale) if scale == int(scale) else scale,
                        "options": options})
    return out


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


def render(browser, out, screen, texts, keep_html):
    name, kind, width, height, scale = (screen[k] for k in ("name", "kind", "width", "height", "scale"))
    options = {k: v for k, v in screen["options"].items() if k not in POST}
    rng = random.Random(int(options.pop("seed", SEEDS.get(screen["set"], 0))))
    html = pages.KINDS[kind](texts, rng, **options)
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
        word = {"text": w["text"], "box": box, "ink": ink_box(mask, box),
                "rects": [[round(v * scale, 2) for v in r] for r in w["rects"]]}
        if w.get("angle"):
            word["angle"] = w["angle"]
        words.append(word)
    shapes = [{"kind": s["kind"], "box": [round(v * scale, 2) for v in s["box"]]} for s in truth["shapes"]]
    with open(os.path.join(out, name + ".png"), "wb") as f:
        f.write(drawn)
    record = {"image": name + ".png", "kind": kind, "width": image.shape[1], "height": image.shape[0],
              "css_viewport": [width, height], "device_scale_factor": scale, "words": words, "shapes": shapes}
    write_truth(out, name, record)
    return record


def write_truth(out, name, record):
    with open(os.path.join(out, name + ".json"), "w") as f:
        json.dump(record, f, separators=(",", ":"))
        f.write("\n")


def turned(box, degrees, width, height):
    """A box of a width x height image in the image turned clockwise by 90 or 270 degrees."""
    if box is None:
        return None
    left, top, right, bottom = box
    if degrees == 90:
        return [round(height - bottom, 2), left, round(height - top, 2), right]
    if degrees == 270:
        return [top, round(width - right, 2), bottom, round(width - left, 2)]
    raise ValueError(f"rotate={degrees}: only 90 and 270")


def derive(out, screen, record):
    """The screen made from another's render: turned, blurred, scaled, encoded; its truth with it."""
    o = screen["options"]
    source = os.path.join(out, record["image"])
    name = screen["name"]
    extra = {"made_from": record["image"]}
    width, height = record["width"], record["height"]
    words = [dict(w) for w in record["words"]]
    shapes = [dict(s) for s in record["shapes"]]
    ops = []
    if "rotate" in o:
        degrees = int(o["rotate"])
        ops += ["-rotate", str(degrees)]
        for item in words + shapes:
            for k in ("box", "ink"):
                if k in item:
                    item[k] = turned(item[k], degrees, width, height)
            if "rects" in item:
                item["rects"] = [turned(r, degrees, width, height) for r in item["rects"]]
            if "text" in item:
                item["angle"] = (item.get("angle", 0) + degrees) % 360
        width, height = height, width
        extra["rotated"] = degrees
    if "blur" in o:
        ops += ["-blur", "0x" + o["blur"]]
        extra["blur_sigma"] = float(o["blur"])
    if "resize" in o:
        w, h = (int(v) for v in o["resize"].split("x"))
        ops += ["-resize", f"{w}x{h}!"]
        sx, sy = w / width, h / height

        def scaled(box):
            return None if box is None else [round(box[0] * sx, 2), round(box[1] * sy, 2),
                                             round(box[2] * sx, 2), round(box[3] * sy, 2)]
        for item in words + shapes:
            for k in ("box", "ink"):
                if k in item:
                    item[k] = scaled(item[k])
            if "rects" in item:
                item["rects"] = [scaled(r) for r in item["rects"]]
        width, height = w, h
        extra["scaled_from"] = record["image"]
    if "jpeg" in o:
        image = name + ".jpg"
        ops += ["-quality", o["jpeg"], "-sampling-factor", "4:2:0", "-strip"]
        extra["jpeg_quality"] = int(o["jpeg"])
    elif "webp" in o:
        image = name + ".webp"
        ops += ["-quality", o["webp"], "-strip"]
        extra["webp_quality"] = int(o["webp"])
    else:
        image = name + ".png"
        ops += ["-strip", "-define", "png:exclude-chunk=date,time"]  # the same bytes on every run
    target = os.path.join(out, image)
    subprocess.run([CONVERT, source] + ops + [target], check=True)
    if "h264" in o:
        with tempfile.TemporaryDirectory() as tmp:
            video = os.path.join(tmp, "frame.mp4")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", target, "-c:v", "libx264", "-threads", "1",
                            "-crf", o["h264"], "-pix_fmt", "yuv420p", "-frames:v", "1", video], check=True)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", "1", target], check=True)
        extra["h264_crf"] = int(o["h264"])
    frame = any(k in o for k in ("resize", "jpeg", "webp", "h264", "blur"))
    result = dict(record, image=image, width=width, height=height, words=words, shapes=shapes, frame=frame, **extra)
    write_truth(out, name, result)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--texts", required=True, help="the folder collect_texts.py wrote")
    parser.add_argument("--out", required=True, help="the build folder: SET/NAME.* are written there")
    parser.add_argument("--set", action="append", help="only this set (tuning, heldout); again for more")
    parser.add_argument("--only", nargs="*", help="screen names to make (and the renders they are made from)")
    parser.add_argument("--keep-html", help="also write each page's HTML into this folder")
    args = parser.parse_args()
    if args.keep_html:
        os.makedirs(args.keep_html, exist_ok=True)
    todo = [s for s in screens() if not args.set or s["set"] in args.set]
    if args.only:
        wanted = set(args.only)
        by_name = {(s["set"], s["name"]): s for s in todo}
        for s in list(todo):
            if s["name"] in wanted and "from" in s["options"]:
                wanted.add(s["options"]["from"])
        todo = [s for s in todo if s["name"] in wanted]
        del by_name
    browser = Browser()
    records = {}
    try:
        for screen in todo:
            out = os.path.join(args.out, screen["set"])
            os.makedirs(out, exist_ok=True)
            texts = pages.load(os.path.join(args.texts, screen["set"] + ".json"))
            key = (screen["set"], screen["name"])
            source = screen["options"].get("from")
            if source:
                record = derive(out, screen, records[(screen["set"], source)])
            else:
                record = render(browser, out, screen, texts, args.keep_html)
            records[key] = record
            inked = sum(1 for w in record["words"] if w["ink"])
            print(f"{screen['set']}/{screen['name']}: {record['image']} {record['width']}x{record['height']}, "
                  f"{len(record['words'])} words ({inked} with ink), {len(record['shapes'])} shapes", flush=True)
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
