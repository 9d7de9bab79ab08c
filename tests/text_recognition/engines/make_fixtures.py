#!/usr/bin/env python3
"""Draws the recognizer's test images and records where each line of text was drawn.

Run from anywhere: python3 tests/text_recognition/engines/make_fixtures.py [NAME...]
(every image, or only those made by the functions named). Needs ImageMagick (imagemagick) and the DejaVu fonts (fonts-dejavu-core). Writes into
tests/text_recognition/engines/fixtures/ and samples/screenshot.png.

For each image NAME it writes NAME.lines: one line per drawn line of text,
"left top width height<TAB>text", in pixels of the stored image (origin top left). The
text is what a reader sees; bullets are drawn but not listed.
"""
import functools
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")
SAMPLES = os.path.join(HERE, "..", "..", "..", "samples")
CONVERT = "/usr/bin/convert"  # ImageMagick's own
FONTS = "/usr/share/fonts/truetype/dejavu/"
SANS = FONTS + "DejaVuSans.ttf"
SANS_BOLD = FONTS + "DejaVuSans-Bold.ttf"
MONO = FONTS + "DejaVuSansMono.ttf"
SERIF = FONTS + "DejaVuSerif.ttf"
SERIF_BOLD = FONTS + "DejaVuSerif-Bold.ttf"
TMP = tempfile.mkdtemp()
LABELS = [0]  # one count for every label drawn, so that no file is reused


def run(*args):
    subprocess.run([CONVERT, *args], check=True)


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    w, h = out.stdout.split()
    return int(w), int(h)


class Canvas:
    """A background and labels composited onto it at known places."""

    def __init__(self, width, height, background):
        self.width, self.height, self.background = width, height, background
        self.labels = []  # (path, x, y)
        self.lines = []  # (x, y, w, h, text)

    def text(self, x, y, text, font, size, color, bullet=None, square=False):
        """Draws text with its top-left ink corner at (x, y); returns its pixel size. A
        bullet (its colour) is a solid dot, or a solid square, before the text."""
        LABELS[0] += 1
        label = os.path.join(TMP, f"label{LABELS[0]}.png")
        run("-background", "none", "-fill", color, "-font", font, "-pointsize", str(size),
            f"label:{text}", "-trim", "+repage", label)
        w, h = size_of(label)
        self.labels.append((label, x, y))
        self.lines.append((x, y, w, h, text))
        if bullet:
            r = max(2, size // 6)
            cy = y + h // 2
            LABELS[0] += 1
            dot = os.path.join(TMP, f"label{LABELS[0]}.png")
            shape = f"rectangle 0,0 {2 * r},{2 * r}" if square else f"circle {r},{r} {r},0"
            run("-size", f"{2 * r + 1}x{2 * r + 1}", "xc:none", "-fill", bullet, "-draw", shape, dot)
            self.labels.append((dot, x - 4 * r - 6, cy - r))
        return w, h

    def fill(self, x, y, w, h, color):
        """A filled rectangle, under whatever is drawn after it."""
        LABELS[0] += 1
        rect = os.path.join(TMP, f"label{LABELS[0]}.png")
        run("-size", f"{w}x{h}", f"xc:{color}", rect)
        self.labels.append((rect, x, y))

    def render(self, path, *extra):
        args = ["-size", f"{self.width}x{self.height}", f"xc:{self.background}"]
        for label, x, y in self.labels:
            args += [label, "-geometry", f"+{x}+{y}", "-composite"]
        # No time stamps in the files: the same script draws the same bytes.
        run(*args, *extra, "-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify",
            path)

    def write_lines(self, name, reading_order=False):
        """With reading_order, the lines in the order Quistra answers them: row by row from
        the top (boxes whose tops lie within 2 % of the height and that share some height
        make a row), left to right within a row."""
        lines = self.lines
        if reading_order:
            def precedes(a, b):
                ay, by = a[1] / self.height, b[1] / self.height
                overlap = max(a[1], b[1]) < min(a[1] + a[3], b[1] + b[3])
                if abs(ay - by) > 0.02 or not overlap:
                    return -1 if ay < by else (1 if by < ay else 0)
                return -1 if a[0] < b[0] else (1 if b[0] < a[0] else 0)
            lines = sorted(lines, key=functools.cmp_to_key(precedes))
        with open(os.path.join(OUT, name + ".lines"), "w") as f:
            for x, y, w, h, text in lines:
                f.write(f"{x} {y} {w} {h}\t{text}\n")


def slide():
    c = Canvas(1280, 720, "white")
    c.text(80, 60, "Quarterly Roadmap Review", SANS_BOLD, 48, "#1a237e")
    bullets = ["Launch the mobile beta in March",
               "Hire two engineers for the platform team",
               "Cut the median page load time by half",
               "Move billing to the new payment provider",
               "Publish the security audit results"]
    for i, line in enumerate(bullets):
        c.text(130, 200 + 80 * i, line, SANS, 32, "#212121", bullet="#3949ab")
    c.text(80, 640, "Confidential draft for internal planning", SANS, 20, "#757575")
    c.render(os.path.join(OUT, "slide.png"))
    c.write_lines("slide")


def article_title():
    """An article's title in large bold letters and the small gray line under it, each
    word drawn alone (its box in article_title.lines); the tests read pieces of it turned."""
    c = Canvas(800, 100, "white")
    x = 20
    for word in "What the Apache License means by its words".split():
        w, _ = c.text(x, 14, word, SERIF_BOLD, 30, "#222222")
        x += w + 11
    x = 60
    for word in ["From", "/usr/share/common-licenses/Apache-2.0", "6", "min", "read"]:
        w, _ = c.text(x, 72, word, SANS, 11, "#6a6a6a")
        x += w + (22 if word.endswith("2.0") else 4)
    c.render(os.path.join(OUT, "article_title.png"), "-colorspace", "Gray", "-depth", "8")
    c.write_lines("article_title")


def dark_code():
    c = Canvas(1000, 420, "#1e1e1e")
    code = [("def total_price(items, tax_rate):", "#569cd6"),
            ("    subtotal = sum(item.price for item in items)", "#d4d4d4"),
            ("    discount = loyalty_discount(subtotal)", "#d4d4d4"),
            ("    taxed = (subtotal - discount) * (1 + tax_rate)", "#d4d4d4"),
            ("    return round(taxed, 2)", "#c586c0"),
            ("# prices are stored in cents", "#6a9955")]
    for i, (line, color) in enumerate(code):
        indent = len(line) - len(line.lstrip())
        c.text(40 + 11 * indent, 40 + 56 * i, line.strip(), MONO, 18, color)
    c.render(os.path.join(OUT, "dark_code.png"))
    c.write_lines("dark_code")


def ui_text():
    c = Canvas(640, 260, "#f3f3f3")
    rows = [("File", 16, 12), ("Edit", 60, 12), ("View", 104, 12), ("Window", 150, 12), ("Help", 214, 12),
            ("Display name", 24, 60), ("Jordan Rivera", 220, 60),
            ("Notifications", 24, 96), ("Muted until tomorrow morning", 220, 96),
            ("Meeting recording", 24, 132), ("Saved to the shared folder", 220, 132),
            ("Save changes", 400, 210), ("Cancel", 520, 210)]
    for text, x, y in rows:
        c.text(x, y, text, SANS, 12, "#202020")
    c.render(os.path.join(OUT, "ui_12px.png"))
    c.write_lines("ui_12px")


def mixed_polarity():
    """A light dashboard with a dark title bar and a coloured button: white text inside
    a page that is mostly dark-on-light."""
    c = Canvas(900, 400, "white")
    c.fill(0, 0, 900, 70, "#1f2d5a")
    c.text(20, 22, "Project Atlas dashboard overview", SANS, 26, "white")
    c.text(20, 130, "Revenue grew in every region", SANS, 26, "black")
    c.text(20, 200, "Support tickets fell this quarter", SANS, 26, "black")
    c.fill(600, 300, 260, 60, "#2e7d32")
    c.text(625, 320, "Export report", SANS, 22, "white")
    c.render(os.path.join(OUT, "mixed_polarity.png"))
    c.write_lines("mixed_polarity")


def sidebar():
    """An app window at 13 pixels: a dark sidebar of items, each after an icon (a gear, a
    letter, a ring, a star: drawn signs, not words), beside light content with a white title
    on a dark bar, a table with grid lines and a chart bar after each number. Read per
    region, scaled up and with the icons, rules and bars left out, every word is found.
    The icons' boxes are listed in sidebar.icons ("left top width height")."""
    c = Canvas(760, 320, "#f7f7f9")
    c.fill(0, 0, 190, 320, "#23263a")
    icons = []
    for i, (icon, item) in enumerate([("⚙", "Settings"), ("✉", "Messages"), ("◎", "Targets"), ("★", "Starred"),
                                     ("⚙", "Devices"), ("◎", "Reports")]):
        y = 24 + 40 * i
        c.text(44, y, item, SANS, 13, "#c9cde0")
        LABELS[0] += 1
        glyph = os.path.join(TMP, f"label{LABELS[0]}.png")
        run("-background", "none", "-fill", "#8d93b0", "-font", SANS, "-pointsize", "16", f"label:{icon}",
            "-trim", "+repage", glyph)
        w, h = size_of(glyph)
        c.labels.append((glyph, 16, y - 2))
        icons.append((16, y - 2, w, h))
    c.fill(190, 0, 570, 44, "#3b4a7a")
    c.text(210, 14, "Quarterly planning board", SANS_BOLD, 15, "white")
    c.text(210, 66, "The budget review moved to Thursday morning", SANS, 13, "#2a2a2a")
    c.text(210, 92, "Bring the latest figures from every region", SANS, 13, "#2a2a2a")
    for i, (name, number, bar) in enumerate([("Northern", "4200", 160), ("Coastal", "3150", 120),
                                             ("Western", "2780", 105), ("Central", "1990", 75)]):
        y = 140 + 36 * i
        c.fill(200, y - 10, 540, 1, "#c8c8d0")
        c.text(212, y, name, SANS, 13, "#2a2a2a")
        c.text(330, y, number, SANS, 13, "#2a2a2a")
        c.fill(400, y + 1, bar, 10, "#4a7fd6")
    c.fill(200, 282, 540, 1, "#c8c8d0")
    c.render(os.path.join(OUT, "sidebar.png"))
    c.write_lines("sidebar", reading_order=True)
    with open(os.path.join(OUT, "sidebar.icons"), "w") as f:
        for x, y, w, h in icons:
            f.write(f"{x} {y} {w} {h}\n")


def multipage_tiff():
    first = Canvas(800, 240, "white")
    first.text(40, 40, "Budget summary for the first page", SANS, 30, "black")
    first.text(40, 120, "Travel costs went down", SANS, 30, "black")
    second = Canvas(800, 240, "white")
    second.text(40, 40, "Appendix hidden behind it", SANS, 30, "black")
    p1, p2 = os.path.join(TMP, "page1.png"), os.path.join(TMP, "page2.png")
    first.render(p1)
    second.render(p2)
    run(p1, p2, "-compress", "lzw", os.path.join(OUT, "multipage.tif"))
    first.write_lines("multipage")


def animated_gif():
    """A GIF animation whose first frame has words and whose second frame declares
    60000 x 60000 pixels over a few bytes of data: only the first may be decoded."""
    c = Canvas(640, 160, "white")
    c.text(30, 40, "First frame of the animation", SANS, 30, "black")
    frame = os.path.join(TMP, "frame.gif")
    c.render(frame)
    data = open(frame, "rb").read()
    assert data.endswith(b"\x3b")
    second = b"\x2c" + struct.pack("<HHHHB", 0, 0, 60000, 60000, 0) + b"\x08" + b"\x04\x00\x01\x02\x03" + b"\x00"
    with open(os.path.join(OUT, "animated.gif"), "wb") as f:
        f.write(data[:-1] + second + b"\x3b")
    c.write_lines("animated")


def sideways_canvas():
    """A wide image whose text sits in the top-left part: turning it would move the text."""
    c = Canvas(900, 300, "white")
    c.text(30, 30, "Stored upright on disk", SANS, 34, "black")
    c.text(30, 110, "Orientation tag ignored", SANS, 34, "black")
    return c


def exif_jpeg():
    c = sideways_canvas()
    plain = os.path.join(TMP, "upright.jpg")
    c.render(plain, "-strip", "-quality", "92")
    data = open(plain, "rb").read()
    assert data[:2] == b"\xff\xd8"
    # EXIF in big-endian TIFF form: IFD0 with a single entry, Orientation = 6 (turn 90°
    # clockwise to display).
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0)
    app1 = b"Exif\x00\x00" + tiff
    segment = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    with open(os.path.join(OUT, "exif_rotated.jpg"), "wb") as f:
        f.write(data[:2] + segment + data[2:])
    c.write_lines("exif_rotated")


def oriented_tiff():
    c = sideways_canvas()
    path = os.path.join(OUT, "tiff_oriented.tif")
    c.render(path, "-type", "Grayscale", "-orient", "RightTop", "-compress", "lzw")
    data = open(path, "rb").read()
    assert orientation_of_tiff(data) == 6, "ImageMagick did not write the Orientation tag"
    c.write_lines("tiff_oriented")


def orientation_of_tiff(data):
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    for i in range(count):
        e = ifd + 2 + 12 * i
        tag, _type, _n = struct.unpack(order + "HHI", data[e:e + 8])
        if tag == 274:
            return struct.unpack(order + "H", data[e + 8:e + 10])[0]
    return None


def oversized_png():
    """A valid 1-bit PNG of 20000 x 20000 pixels with words in its top-left corner: small
    on disk, gigabytes once decoded."""
    width = height = 20000
    text = os.path.join(TMP, "big_text.pbm")
    run("-size", "1200x120", "xc:white", "-font", SANS, "-pointsize", "60", "-fill", "black",
        "-annotate", "+20+80", "Refused before decoding", "-monochrome", "-compress", "none", text)
    with open(text) as f:
        tokens = f.read().split()
    assert tokens[0] == "P1"
    tw, th = int(tokens[1]), int(tokens[2])
    bits = tokens[3:]
    row_bytes = (width + 7) // 8
    comp = zlib.compressobj(9)
    chunks = []
    for y in range(height):
        row = bytearray(b"\xff" * row_bytes)  # 1 = white in a gray PNG
        if y < th:
            for x in range(tw):
                if bits[y * tw + x] == "1":  # black in PBM
                    row[x // 8] &= ~(0x80 >> (x % 8)) & 0xff
        chunks.append(comp.compress(b"\x00" + bytes(row)))
    chunks.append(comp.flush())
    idat = b"".join(chunks)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
    png += chunk(b"IDAT", idat) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, "oversized.png"), "wb") as f:
        f.write(png)


def photo_page():
    """A printed page photographed under uneven light: shaded towards one corner, grainy,
    slightly soft."""
    c = Canvas(1100, 760, "white")
    paragraph = ["The committee met on Tuesday to review the",
                 "budget for the coming year. Members agreed",
                 "that travel should be reduced and that the",
                 "savings would fund two new research posts.",
                 "A final decision on the building repairs was",
                 "postponed until the surveyor has reported.",
                 "The next meeting will be held in the library."]
    for i, line in enumerate(paragraph):
        c.text(60, 60 + 92 * i, line, SERIF, 30, "#202020")
    flat = os.path.join(TMP, "page.png")
    c.render(flat)
    light = os.path.join(TMP, "light.png")
    run("-size", "1100x760", "radial-gradient:#ffffff-#282828", light)
    photo = os.path.join(OUT, "photo_page.jpg")
    run(flat, light, "-compose", "multiply", "-composite", "-seed", "7", "-attenuate", "0.6", "+noise", "Gaussian",
        "-blur", "0x0.7", "-colorspace", "Gray", "-quality", "88", photo)
    # The same shot of chalk on a board: light marks on an uneven dark ground.
    run(photo, "-negate", "-quality", "88", os.path.join(OUT, "photo_board.jpg"))
    c.write_lines("photo_page")
    c.write_lines("photo_board")


def screenshot():
    """The bundled screenshot: a chat window of a meeting application."""
    c = Canvas(960, 540, "#ffffff")
    c.text(20, 14, "Weekly design sync", SANS_BOLD, 22, "#111111")
    c.text(20, 60, "Agenda", SANS_BOLD, 16, "#333333")
    items = ["Review the new onboarding screens", "Decide on the color palette",
             "Plan the usability study for May"]
    for i, item in enumerate(items):
        c.text(44, 96 + 36 * i, item, SANS, 16, "#222222", bullet="#555555")
    c.text(20, 240, "Notes from Priya: the prototype link is in the shared folder.", SANS, 15, "#444444")
    c.text(20, 280, "Next meeting: Thursday at 10:30", SANS, 15, "#444444")
    c.render(os.path.join(SAMPLES, "screenshot.png"))
    c.write_lines("screenshot")


def signs():
    """Signs that open a line and are text (an asterisk in three faces, a degree sign, a
    plus), beside list bullets drawn as a solid dot and a solid square, which are not."""
    c = Canvas(760, 420, "white")
    for i, font in enumerate((SANS, SERIF, MONO)):
        c.text(40, 30 + 48 * i, "* required field", font, 22, "#202020")
    c.text(40, 174, "° the big dog", SANS, 22, "#202020")
    c.text(40, 222, "+ added a second screen", SANS, 22, "#202020")
    c.text(80, 290, "Launch the mobile beta", SANS, 22, "#202020", bullet="#303030")
    c.text(80, 340, "Square items are bullets too", SANS, 22, "#202020", bullet="#303030", square=True)
    c.render(os.path.join(OUT, "signs.png"))
    c.write_lines("signs")


def transparent():
    """White and pale text on a transparent ground: laid over white it would vanish."""
    c = Canvas(700, 200, "none")
    c.text(30, 30, "Hello world", SANS_BOLD, 40, "white")
    c.text(30, 110, "White letters over nothing at all", SANS, 26, "#f0f0f0")
    c.render(os.path.join(OUT, "transparent.png"))
    c.write_lines("transparent")


def rle_bmp():
    """The bundled screenshot as ImageMagick writes a palette BMP by default: RLE8."""
    run(os.path.join(SAMPLES, "screenshot.png"), "-type", "palette", "BMP3:" + os.path.join(OUT, "screenshot_rle8.bmp"))


if __name__ == "__main__":
    import sys
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(SAMPLES, exist_ok=True)
    makers = (slide, article_title, dark_code, ui_text, mixed_polarity, sidebar, multipage_tiff, animated_gif, exif_jpeg, oriented_tiff, oversized_png,
              photo_page, screenshot, signs, transparent, rle_bmp)
    wanted = sys.argv[1:]
    for make in makers:
        if not wanted or make.__name__ in wanted:
            make()
