"""One page of HTML and CSS per kind of screen, filled from the texts collect_texts.py takes
from this machine's packages at run time (sources.txt).

Each builder takes the texts and a random generator with a fixed seed and returns a whole
HTML document. Icons, chart bars and rules carry class "shape" (with data-kind) so that the
truth script records them as drawn shapes, not words. Colours of borders and SVG fills are
always given, never currentColor, because the ink of the words is found by drawing the page
again with transparent text.
"""
import html
import json
import keyword
import os
import re

BASE_CSS = """
* { box-sizing: border-box; margin: 0; padding: 0; }
html, body { width: 100%; height: 100%; overflow: hidden; }
body { -webkit-font-smoothing: antialiased; overflow-wrap: normal; word-break: normal; }
.shape { display: inline-block; flex: none; }
"""


def esc(text):
    return html.escape(text, quote=True)


def load(path):
    """The texts of one variant, as collect_texts.py took them from this machine."""
    with open(path) as f:
        texts = json.load(f)
    texts["variant"] = os.path.splitext(os.path.basename(path))[0]
    texts["entries"] = texts["changelog"]
    texts["ps"] = texts["ps"].splitlines()
    texts["df"] = texts["df"].splitlines()
    return texts


def page(title, css, body):
    return (f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>{esc(title)}</title>"
            f"<style>{BASE_CSS}{css}</style></head><body>{body}</body></html>")


def paragraphs(text):
    return [" ".join(p.split()) for p in re.split(r"\n\s*\n", text) if p.strip()]


def sentences(text):
    flat = " ".join(text.split())
    return [s.strip() for s in re.split(r"(?<=[.;])\s+", flat) if len(s.strip()) > 20]


def svg_icon(kind, color, size=16):
    """A simple drawn icon (not text)."""
    shapes = {
        "home": f"<path d='M2 8 L8 2 L14 8 V14 H10 V10 H6 V14 H2 Z' fill='{color}'/>",
        "chart": f"<rect x='2' y='8' width='3' height='6' fill='{color}'/><rect x='6.5' y='4' width='3' height='10' fill='{color}'/><rect x='11' y='2' width='3' height='12' fill='{color}'/>",
        "gear": f"<circle cx='8' cy='8' r='5' fill='none' stroke='{color}' stroke-width='2.5'/><circle cx='8' cy='8' r='1.5' fill='{color}'/>",
        "bell": f"<path d='M4 11 V7 A4 4 0 0 1 12 7 V11 L13 12 H3 Z' fill='{color}'/><circle cx='8' cy='13.5' r='1.5' fill='{color}'/>",
        "search": f"<circle cx='7' cy='7' r='4.5' fill='none' stroke='{color}' stroke-width='2'/><line x1='10.5' y1='10.5' x2='14.5' y2='14.5' stroke='{color}' stroke-width='2'/>",
        "files": f"<rect x='3' y='2' width='9' height='12' rx='1' fill='none' stroke='{color}' stroke-width='1.5'/><line x1='5' y1='6' x2='10' y2='6' stroke='{color}' stroke-width='1.2'/><line x1='5' y1='9' x2='10' y2='9' stroke='{color}' stroke-width='1.2'/>",
        "branch": f"<circle cx='4' cy='3.5' r='2' fill='{color}'/><circle cx='4' cy='12.5' r='2' fill='{color}'/><circle cx='12' cy='6' r='2' fill='{color}'/><path d='M4 4 V12 M4 10 Q12 10 12 6' stroke='{color}' stroke-width='1.5' fill='none'/>",
        "user": f"<circle cx='8' cy='5' r='3' fill='{color}'/><path d='M2 15 A6 6 0 0 1 14 15 Z' fill='{color}'/>",
        "mail": f"<rect x='1.5' y='3.5' width='13' height='9' fill='none' stroke='{color}' stroke-width='1.5'/><path d='M1.5 3.5 L8 9 L14.5 3.5' stroke='{color}' stroke-width='1.5' fill='none'/>",
        "star": f"<path d='M8 1.5 L10 6 L14.8 6.3 L11.1 9.4 L12.3 14.2 L8 11.6 L3.7 14.2 L4.9 9.4 L1.2 6.3 L6 6 Z' fill='{color}'/>",
        "trash": f"<rect x='4' y='5' width='8' height='9' fill='{color}'/><rect x='3' y='3' width='10' height='1.5' fill='{color}'/>",
        "dots": f"<circle cx='3' cy='8' r='1.5' fill='{color}'/><circle cx='8' cy='8' r='1.5' fill='{color}'/><circle cx='13' cy='8' r='1.5' fill='{color}'/>",
        "play": f"<path d='M4 2 L13 8 L4 14 Z' fill='{color}'/>",
        "box": f"<rect x='2.5' y='2.5' width='11' height='11' rx='2' fill='none' stroke='{color}' stroke-width='1.5'/>",
        "check": f"<rect x='1.5' y='1.5' width='13' height='13' rx='2' fill='{color}'/><path d='M4 8 L7 11 L12 5' stroke='#ffffff' stroke-width='2' fill='none'/>",
        "down": f"<path d='M3 6 L8 11 L13 6' stroke='{color}' stroke-width='2' fill='none'/>",
        "clip": f"<path d='M11 4 V11 A3 3 0 0 1 5 11 V4 A2 2 0 0 1 9 4 V11' stroke='{color}' stroke-width='1.4' fill='none'/>",
    }
    return (f"<svg class='shape' data-kind='icon' width='{size}' height='{size}' viewBox='0 0 16 16'>"
            f"{shapes[kind]}</svg>")


def dot(color, size=8, kind="icon"):
    return (f"<span class='shape' data-kind='{kind}' style='width:{size}px;height:{size}px;border-radius:50%;"
            f"background:{color}'></span>")


def symbol(char, color, size=14):
    """An icon drawn with a Unicode symbol: text to the browser, not a word."""
    return f"<span class='shape' data-kind='icon' style='color:{color};font-size:{size}px;line-height:1'>{char}</span>"


def licence_name(texts):
    """The licence's name from its first line: "Apache License", "Mozilla Public License"."""
    first = texts["header"].strip().split("\n")[0].strip()
    return re.sub(r"\s+Version.*$", "", first)


def names(texts):
    seen = []
    for row in texts["entries"]:
        if row[2] not in seen:
            seen.append(row[2])
    return seen


# --- chat window, dark sidebar -------------------------------------------------------------

def chat(texts, rng, **opts):
    css = """
body { display: flex; font-family: 'DejaVu Sans'; font-size: 13px; color: #1d1c1d; background: #ffffff; }
.side { width: 260px; background: #1f2430; color: #c9ccd4; padding: 14px 0; flex: none; }
.ws { color: #ffffff; font-weight: bold; font-size: 15px; padding: 0 16px 14px; border-bottom: 1px solid #333a48; display: flex; justify-content: space-between; align-items: center; }
.sec { font-size: 12px; color: #8b92a3; padding: 14px 16px 6px; }
.ch { padding: 4px 16px; display: flex; align-items: center; gap: 8px; }
.ch.on { background: #3b6fd6; color: #ffffff; }
.ch .n { margin-left: auto; background: #d94a4a; color: #ffffff; border-radius: 8px; padding: 0 6px; font-size: 11px; }
.main { flex: 1; display: flex; flex-direction: column; min-width: 0; }
.head { height: 56px; border-bottom: 1px solid #dddddd; display: flex; align-items: center; padding: 0 20px; gap: 12px; flex: none; }
.head b { font-size: 16px; }
.head .topic { color: #616061; font-size: 13px; }
.msgs { flex: 1; overflow: hidden; padding: 8px 20px; display: flex; flex-direction: column; justify-content: flex-end; }
.m { display: flex; gap: 10px; padding: 7px 0; }
.av { width: 36px; height: 36px; border-radius: 6px; }
.who { font-weight: bold; font-size: 14px; }
.time { color: #8d8d8d; font-size: 12px; margin-left: 6px; }
.body { line-height: 1.45; margin-top: 2px; max-width: 1100px; }
.day { text-align: center; color: #616061; font-size: 12px; font-weight: bold; margin: 6px 0; }
.input { margin: 0 20px 18px; border: 1px solid #bbbbbb; border-radius: 8px; padding: 10px 12px; color: #8d8d8d; display: flex; gap: 10px; align-items: center; flex: none; }
"""
    people = names(texts)
    entries = [e for e in texts["entries"] if len(e[4]) < 260]
    side = [f"<div class='ws'><span>Debian packaging</span>{svg_icon('down', '#c9ccd4', 14)}</div>",
            "<div class='sec'>Channels</div>"]
    channels = sorted({e[0] for e in texts["entries"]})
    for i, ch in enumerate(channels[:12]):
        badge = f"<span class='n'>{rng.randint(1, 19)}</span>" if i in (2, 5, 9) else ""
        side.append(f"<div class='ch{' on' if i == 4 else ''}'>{symbol('#', '#8b92a3' if i != 4 else '#ffffff', 14)}<span>{esc(ch)}</span>{badge}</div>")
    side.append("<div class='sec'>Direct messages</div>")
    colours = ["#2bac76", "#e8912d", "#8b92a3", "#2bac76", "#2bac76", "#8b92a3", "#e8912d"]
    for i, p in enumerate(people[:9]):
        side.append(f"<div class='ch'>{dot(colours[i % len(colours)], 9)}<span>{esc(p)}</span></div>")
    current = channels[4]
    avatar_colours = ["#4a90d9", "#d9774a", "#6aa84f", "#a64d79", "#3d85c6", "#e69138", "#674ea7"]
    msgs = [f"<div class='day'>{esc(entries[0][3][:16])}</div>"]
    for i, e in enumerate(entries[10:40]):
        hh, mm = 9 + (i * 7) // 60, (i * 7) % 60
        msgs.append(f"<div class='m'><span class='shape av' data-kind='icon' style='background:{avatar_colours[i % 7]}'></span>"
                    f"<div><div><span class='who'>{esc(e[2])}</span><span class='time'>{hh}:{mm:02d}</span></div>"
                    f"<div class='body'>{esc(e[4])}</div></div></div>")
    body = (f"<div class='side'>{''.join(side)}</div><div class='main'>"
            f"<div class='head'>{symbol('#', '#1d1c1d', 18)}<b>{esc(current)}</b><span class='topic'>Uploads, patches and bug reports for {esc(current)}</span></div>"
            f"<div class='msgs'>{''.join(msgs)}</div>"
            f"<div class='input'>{svg_icon('clip', '#8d8d8d')}<span>Message #{esc(current)}</span></div></div>")
    return page("chat", css, body)


# --- dashboard, dark, 12 px ------------------------------------------------------------------

def dashboard(texts, rng, **opts):
    css = """
body { font-family: 'Liberation Sans'; font-size: 12px; color: #c8cdd6; background: #11151c; display: flex; }
.rail { width: 56px; background: #0b0e13; display: flex; flex-direction: column; align-items: center; gap: 22px; padding-top: 18px; flex: none; }
.wrap { flex: 1; padding: 16px 22px; display: flex; flex-direction: column; gap: 16px; min-width: 0; }
.top { display: flex; align-items: center; gap: 14px; }
.top h1 { font-size: 18px; color: #ffffff; font-weight: bold; }
.top .sp { flex: 1; }
.pill { border: 1px solid #2c3440; border-radius: 4px; padding: 5px 10px; color: #c8cdd6; display: flex; align-items: center; gap: 6px; }
.kpis { display: flex; gap: 14px; }
.card { background: #1a1f29; border: 1px solid #262d39; border-radius: 6px; padding: 12px 14px; }
.kpi { flex: 1; }
.kpi .l { color: #8a93a3; }
.kpi .v { font-size: 24px; color: #ffffff; margin-top: 6px; }
.kpi .d { margin-top: 4px; }
.up { color: #4cc38a; } .down { color: #f06a6a; }
.row { display: flex; gap: 14px; flex: 1; min-height: 0; }
.chart { flex: 2; display: flex; flex-direction: column; }
.chart h2, .list h2 { font-size: 13px; color: #ffffff; margin-bottom: 10px; font-weight: bold; }
.plot { flex: 1; display: flex; gap: 8px; }
.axis { display: flex; flex-direction: column; justify-content: space-between; color: #8a93a3; text-align: right; padding-bottom: 18px; }
.bars { flex: 1; display: flex; align-items: flex-end; gap: 10px; border-left: 1px solid #2c3440; border-bottom: 1px solid #2c3440; padding: 0 8px; }
.bar { flex: 1; display: flex; flex-direction: column; align-items: center; justify-content: flex-end; height: 100%; gap: 4px; }
.bar .b { width: 70%; background: #4c8dff; border-radius: 2px 2px 0 0; }
.bar .n { color: #c8cdd6; }
.xl { display: flex; gap: 10px; padding: 4px 8px 0 48px; color: #8a93a3; }
.xl span { flex: 1; text-align: center; }
.list { flex: 1; overflow: hidden; }
table { border-collapse: collapse; width: 100%; }
td, th { padding: 5px 6px; border-bottom: 1px solid #262d39; text-align: left; white-space: nowrap; }
th { color: #8a93a3; font-weight: normal; }
td.r, th.r { text-align: right; }
.tags { display: flex; gap: 6px; align-items: center; }
"""
    pk = [p for p in texts["packages"] if p[2].isdigit()]
    big = sorted(pk, key=lambda p: -int(p[2]))
    rail = "".join(svg_icon(k, "#8a93a3" if i else "#4c8dff", 20) for i, k in enumerate(["home", "chart", "files", "bell", "user", "gear"]))
    total = sum(int(p[2]) for p in pk)
    kpis = [("Installed packages", f"{len(texts['packages']):,}", "+12 this week", "up"),
            ("Installed size", f"{total / 1024 / 1024:.2f} GB", "+3.4% since Monday", "up"),
            ("Pending upgrades", str(rng.randint(3, 40)), "-5 since yesterday", "down"),
            ("Largest package", esc(big[0][0]), f"{int(big[0][2]) / 1024:.1f} MB", "up")]
    kp = "".join(f"<div class='card kpi'><div class='l'>{l}</div><div class='v'>{v}</div><div class='d {c}'>{symbol('▲' if c == 'up' else '▼', '#4cc38a' if c == 'up' else '#f06a6a', 10)} {d}</div></div>" for l, v, d, c in kpis)
    top = big[:10]
    peak = int(top[0][2])
    bars = "".join(f"<div class='bar'><span class='n'>{int(p[2]) // 1024}</span><div class='b shape' data-kind='bar' style='height:{max(4, 88 * int(p[2]) / peak):.1f}%'></div></div>" for p in top)
    axis = "".join(f"<span>{peak // 1024 * k // 4}</span>" for k in range(4, -1, -1))
    xl = "".join(f"<span>{esc(p[0][:12])}</span>" for p in top)
    rows = []
    for p in big[10:40]:
        colour = {"libs": "#4c8dff", "devel": "#e0a84c", "python": "#4cc38a"}.get(p[3], "#8a93a3")
        rows.append(f"<tr><td><div class='tags'>{dot(colour, 7)}<span>{esc(p[0])}</span></div></td><td>{esc(p[1][:22])}</td>"
                    f"<td>{esc(p[3])}</td><td class='r'>{int(p[2]):,}</td></tr>")
    body = (f"<div class='rail'>{rail}</div><div class='wrap'>"
            f"<div class='top'>{svg_icon('chart', '#4c8dff', 22)}<h1>Package metrics</h1><span class='sp'></span>"
            f"<span class='pill'>{svg_icon('search', '#8a93a3', 13)}Search packages</span><span class='pill'>Last 7 days {svg_icon('down', '#8a93a3', 12)}</span>"
            f"<span class='pill'>{svg_icon('bell', '#8a93a3', 13)}3 alerts</span></div>"
            f"<div class='kpis'>{kp}</div>"
            f"<div class='row'><div class='card chart'><h2>Installed size of the ten largest packages (MB)</h2>"
            f"<div class='plot'><div class='axis'>{axis}</div><div class='bars'>{bars}</div></div><div class='xl'>{xl}</div></div>"
            f"<div class='card list'><h2>Packages by installed size</h2><table><tr><th>Package</th><th>Version</th><th>Section</th><th class='r'>KB</th></tr>{''.join(rows)}</table></div></div>"
            f"</div>")
    return page("dashboard", css, body)


# --- spreadsheet of numbers, 13 px, 21 px rows --------------------------------------------

def spreadsheet(texts, rng, **opts):
    css = """
body { font-family: 'Liberation Sans'; font-size: 13px; color: #202124; background: #ffffff; display: flex; flex-direction: column; }
.menu { display: flex; gap: 16px; padding: 8px 14px 4px; font-size: 14px; flex: none; align-items: center; }
.menu .t { font-size: 17px; margin-right: 12px; }
.tools { display: flex; gap: 14px; padding: 5px 14px; background: #edf2fa; margin: 4px 10px; border-radius: 16px; align-items: center; flex: none; }
.fx { display: flex; border-top: 1px solid #c7c7c7; border-bottom: 1px solid #c7c7c7; height: 26px; align-items: center; flex: none; }
.fx .ref { width: 90px; border-right: 1px solid #c7c7c7; padding-left: 10px; }
.fx .f { padding-left: 10px; }
.grid { flex: 1; overflow: hidden; }
table { border-collapse: collapse; table-layout: fixed; }
td { height: 21px; padding: 0 5px; border-right: 1px solid #e2e3e3; border-bottom: 1px solid #e2e3e3; white-space: nowrap; overflow: hidden; }
td.n { text-align: right; }
td.h, th { background: #f8f9fa; color: #444746; text-align: center; font-weight: normal; font-size: 12px; border-right: 1px solid #c7c7c7; border-bottom: 1px solid #c7c7c7; height: 21px; }
tr.hd td { font-weight: bold; background: #e8f0fe; }
.sel { outline: 2px solid #1a73e8; outline-offset: -2px; }
.tabs { flex: none; display: flex; gap: 2px; background: #f8f9fa; border-top: 1px solid #c7c7c7; padding: 4px 50px; }
.tab { padding: 5px 16px; }
.tab.on { background: #e1e9f7; color: #0b57d0; border-radius: 4px; }
"""
    pk = [p for p in texts["packages"] if p[2].isdigit()]
    start = rng.randint(0, len(pk) - 120)
    rows_data = pk[start:start + 90]
    widths = [40, 230, 200, 110, 100, 110, 110, 110, 110, 100, 90, 90]
    cols = "ABCDEFGHIJK"
    head = "<tr><th style='width:40px'></th>" + "".join(f"<th style='width:{w}px'>{c}</th>" for c, w in zip(cols, widths[1:])) + "</tr>"
    out = [head, "<tr class='hd'><td class='h'>1</td><td>Package</td><td>Version</td><td>Section</td><td>Priority</td>"
                 "<td class='n'>Size KB</td><td class='n'>Files</td><td class='n'>Share %</td><td class='n'>Ratio</td><td class='n'>Upgrades</td><td class='n'>Score</td></tr>"]
    total = sum(int(p[2]) for p in pk)
    for i, p in enumerate(rows_data):
        size = int(p[2])
        files = rng.randint(3, 2400)
        share = 100.0 * size / total
        ratio = size / max(files, 1)
        sel = " sel" if i == 6 else ""
        out.append(f"<tr><td class='h'>{i + 2}</td><td>{esc(p[0])}</td><td>{esc(p[1])}</td><td>{esc(p[3])}</td><td>{esc(p[4])}</td>"
                   f"<td class='n{sel}'>{size:,}</td><td class='n'>{files}</td><td class='n'>{share:.3f}</td><td class='n'>{ratio:.2f}</td>"
                   f"<td class='n'>{rng.randint(0, 14)}</td><td class='n'>{rng.uniform(-50, 99):.1f}</td></tr>")
    menu = "".join(f"<span>{m}</span>" for m in ["File", "Edit", "View", "Insert", "Format", "Data", "Tools", "Extensions", "Help"])
    tools = "".join(svg_icon(k, "#444746", 16) for k in ["search", "files", "play", "chart", "gear", "star"])
    sel = rows_data[6]
    body = (f"<div class='menu'>{svg_icon('files', '#0f9d58', 24)}<span class='t'>installed-packages.ods</span>{menu}</div>"
            f"<div class='tools'>{tools}<span>100%</span><span>Liberation Sans</span><span>13</span></div>"
            f"<div class='fx'><span class='ref'>F8</span>{symbol('ƒ', '#444746', 15)}<span class='f'>{int(sel[2])}</span></div>"
            f"<div class='grid'><table>{''.join(out)}</table></div>"
            f"<div class='tabs'><span class='tab on'>packages</span><span class='tab'>sections</span><span class='tab'>history</span></div>")
    return page("spreadsheet", css, body)


# --- code editor, light and dark, 14 px, sidebar file list ---------------------------------

PY_TOKEN = re.compile(r"(#.*$)|('(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\")|([A-Za-z_][A-Za-z0-9_]*)|(\d+)|(\s+)|(.)")


def highlight(line, theme):
    out = []
    for m in PY_TOKEN.finditer(line):
        comment, string, name, number, space, other = m.groups()
        if comment:
            out.append(f"<span style='color:{theme['comment']}'>{esc(comment)}</span>")
        elif string:
            out.append(f"<span style='color:{theme['string']}'>{esc(string)}</span>")
        elif name:
            colour = theme["keyword"] if keyword.iskeyword(name) else theme["builtin"] if name in ("self", "len", "str", "int", "list", "range", "print") else None
            out.append(f"<span style='color:{colour}'>{esc(name)}</span>" if colour else esc(name))
        elif number:
            out.append(f"<span style='color:{theme['number']}'>{esc(number)}</span>")
        else:
            out.append(esc(space or other))
    return "".join(out)


def code_editor(texts, rng, dark):
    theme = ({"bg": "#1e1e1e", "fg": "#d4d4d4", "side": "#252526", "bar": "#333333", "tab": "#2d2d2d", "gutter": "#858585",
              "comment": "#6a9955", "string": "#ce9178", "keyword": "#569cd6", "builtin": "#4ec9b0", "number": "#b5cea8",
              "sel": "#37373d", "status": "#007acc", "font": "DejaVu Sans Mono", "line": "#2a2d2e", "border": "#3c3c3c"}
             if dark else
             {"bg": "#ffffff", "fg": "#1f2328", "side": "#f3f3f3", "bar": "#2c2c2c", "tab": "#ececec", "gutter": "#6e7781",
              "comment": "#008000", "string": "#a31515", "keyword": "#0000ff", "builtin": "#267f99", "number": "#098658",
              "sel": "#e4e6f1", "status": "#0065a9", "font": "Liberation Mono", "line": "#f5f5f5", "border": "#dddddd"})
    css = f"""
body {{ display: flex; flex-direction: column; background: {theme['bg']}; color: {theme['fg']}; font-family: 'DejaVu Sans'; font-size: 13px; }}
.title {{ height: 30px; background: {theme['bar']}; color: #cccccc; display: flex; align-items: center; justify-content: center; font-size: 12px; flex: none; }}
.mid {{ flex: 1; display: flex; min-height: 0; }}
.act {{ width: 48px; background: {theme['bar']}; display: flex; flex-direction: column; align-items: center; gap: 20px; padding-top: 14px; flex: none; }}
.side {{ width: 250px; background: {theme['side']}; flex: none; overflow: hidden; border-right: 1px solid {theme['border']}; }}
.side .h {{ padding: 10px 16px; font-size: 11px; letter-spacing: 0.5px; }}
.f {{ padding: 2px 16px 2px 28px; display: flex; gap: 6px; align-items: center; white-space: nowrap; }}
.f.on {{ background: {theme['sel']}; }}
.ed {{ flex: 1; display: flex; flex-direction: column; min-width: 0; }}
.tabs {{ display: flex; background: {theme['tab']}; flex: none; }}
.tab {{ padding: 8px 16px; display: flex; gap: 6px; align-items: center; border-right: 1px solid {theme['border']}; }}
.tab.on {{ background: {theme['bg']}; }}
.crumbs {{ padding: 4px 16px; font-size: 12px; color: {theme['gutter']}; flex: none; }}
.code {{ flex: 1; overflow: hidden; font-family: '{theme['font']}'; font-size: 14px; line-height: 20px; }}
.ln {{ display: flex; white-space: pre; }}
.ln.cur {{ background: {theme['line']}; }}
.no {{ width: 58px; text-align: right; padding-right: 18px; color: {theme['gutter']}; flex: none; }}
.status {{ height: 22px; background: {theme['status']}; color: #ffffff; display: flex; align-items: center; gap: 18px; padding: 0 12px; font-size: 12px; flex: none; }}
.status .sp {{ flex: 1; }}
"""
    files = texts["python_files"]
    key = "code_dark" if dark else "code_light"
    name = os.path.basename(texts[key + "_path"])
    source = texts[key].split("\n")
    side = ["<div class='h'>EXPLORER: PYTHON3.11</div>"]
    index = files.index(name)
    for f in files[max(0, index - 14):index + 30]:
        side.append(f"<div class='f{' on' if f == name else ''}'>{symbol('◆', '#e5c07b' if dark else '#3572a5', 10)}<span>{esc(f)}</span></div>")
    lines = []
    for i, line in enumerate(source[:60]):
        lines.append(f"<div class='ln{' cur' if i == 17 else ''}'><span class='no'>{i + 1}</span><span>{highlight(line, theme)}</span></div>")
    other = files[index + 3]
    act = "".join(svg_icon(k, "#ffffff" if i == 0 else "#858585", 22) for i, k in enumerate(["files", "search", "branch", "play", "gear"]))
    body = (f"<div class='title'>{esc(name)} - python3.11 - Code</div><div class='mid'><div class='act'>{act}</div>"
            f"<div class='side'>{''.join(side)}</div><div class='ed'>"
            f"<div class='tabs'><span class='tab on'>{symbol('◆', '#e5c07b' if dark else '#3572a5', 10)}{esc(name)}</span><span class='tab'>{symbol('◆', '#e5c07b' if dark else '#3572a5', 10)}{esc(other)}</span></div>"
            f"<div class='crumbs'>python3.11 {symbol('›', theme['gutter'], 12)} {esc(name)}</div>"
            f"<div class='code'>{''.join(lines)}</div></div></div>"
            f"<div class='status'>{svg_icon('branch', '#ffffff', 13)}<span>main</span><span class='sp'></span><span>Ln 18, Col 5</span><span>Spaces: 4</span><span>UTF-8</span><span>LF</span><span>Python 3.11.2</span></div>")
    return page("code", css, body)


def code_light(texts, rng, **opts):
    return code_editor(texts, rng, dark=False)


def code_dark(texts, rng, **opts):
    return code_editor(texts, rng, dark=True)


# --- terminal, dark, 15 px --------------------------------------------------------------------

def terminal(texts, rng, **opts):
    """A dark terminal; frame=1: cut at its window's 1-pixel frame, no title bar, a folder's
    listing; font=: another monospace face."""
    framed = opts.get("frame") == "1"
    font = opts.get("font", "DejaVu Sans Mono")
    css = """
body { background: #1c1c1c; color: #d0d0d0; font-family: 'FONT'; font-size: 15px; display: flex; flex-direction: column; }
body.framed { border: 1px solid #6e6e6e; }
body.framed .screen { padding: 2px 2px; }""".replace("FONT", font) + """
.bar { height: 34px; background: #2f2f2f; display: flex; align-items: center; padding: 0 12px; gap: 8px; font-family: 'DejaVu Sans'; font-size: 13px; color: #bbbbbb; flex: none; }
.bar .t { flex: 1; text-align: center; }
.screen { flex: 1; overflow: hidden; padding: 6px 10px; line-height: 19px; white-space: pre; display: flex; flex-direction: column; justify-content: flex-end; }
.p { color: #8ae234; } .d { color: #729fcf; } .x { color: #8ae234; } .c { color: #34e2e2; }
"""
    prompt = "<span class='p'>root@build-7</span>:<span class='d'>~/src</span># "
    lines = []
    lines.append(prompt + "uname -srm")
    lines.append(esc(texts["uname"]))
    lines.append(prompt + "df -h")
    lines += [esc(l) for l in texts["df"]]
    lines.append(prompt + "ps -eo pid,ppid,user,pri,ni,vsz,stat,time,comm --sort=pid")
    lines += [esc(l) for l in texts["ps"][:12]]
    if framed:
        lines.append(prompt + "cd " + esc(texts["ls_frame_path"]) + "; ls -ld --time-style=long-iso *")
        listing = texts["ls_frame"]
    else:
        lines.append(prompt + "ls -ld --time-style=long-iso " + esc(texts["ls_command"]))
        listing = texts["ls"][:24]
    for l in listing:
        e = esc(l)
        if l.startswith("d"):
            e = re.sub(r"(\S+)$", r"<span class='d'>\1</span>", e)
        elif l.startswith("l"):
            e = re.sub(r"(\S+) -&gt; (\S+)$", r"<span class='c'>\1</span> -&gt; \2", e)
        elif "x" in l[:10]:
            e = re.sub(r"(\S+)$", r"<span class='x'>\1</span>", e)
        lines.append(e)
    lines.append(prompt + "dpkg -l " + esc(texts["dpkg_l_command"]) + " | grep ^ii")
    lines += [esc(l[:150].rstrip()) for l in texts["dpkg_l"] if l.startswith("ii")][:12]
    lines.append(prompt + "<span class='shape' data-kind='icon' style='background:#d0d0d0;width:9px;height:17px;vertical-align:-3px'></span>")
    buttons = "".join(dot(c, 12) for c in ["#ff5f56", "#ffbd2e", "#27c93f"])
    bar = ("" if framed else f"<div class='bar'>{buttons}<span class='t'>root@build-7: ~/src</span>"
           f"{svg_icon('search', '#bbbbbb', 14)}{svg_icon('dots', '#bbbbbb', 14)}</div>")
    body = bar + f"<div class='screen'>{''.join(f'<div>{l}</div>' for l in lines)}</div>"
    doc = page("terminal", css, body)
    return doc.replace("<body>", "<body class='framed'>") if framed else doc


# --- slides: light, and a 72 px white title on dark ----------------------------------------

def slide(texts, rng, dark):
    fg, bg, accent = ("#ffffff", "#0b1a2e", "#ffb454") if dark else ("#1b1b1b", "#fbfaf7", "#c0392b")
    css = f"""
body {{ background: {bg}; color: {fg}; font-family: 'Noto Sans'; display: flex; flex-direction: column; padding: 80px 110px 40px; }}
h1 {{ font-size: 72px; font-weight: bold; line-height: 1.1; }}
h2 {{ font-size: 32px; font-weight: normal; color: {accent}; margin-top: 18px; }}
.rule {{ height: 4px; width: 140px; background: {accent}; margin: 32px 0; }}
ul {{ list-style: none; font-size: 30px; line-height: 1.35; }}
li {{ display: flex; gap: 22px; margin-bottom: 16px; align-items: baseline; }}
li .shape {{ width: 12px; height: 12px; background: {accent}; border-radius: 2px; }}
.foot {{ margin-top: auto; display: flex; justify-content: space-between; font-size: 16px; color: {'#9fb0c8' if dark else '#777777'}; }}
"""
    s = sentences(texts["preamble"])
    picks = [s[1], s[3], s[5]] if dark else [s[0], s[2], s[4]]
    title = "Free software, free to change" if dark else "What the General Public License is for"
    version = re.search(r"-(\d+)", texts["preamble_path"]).group(1)
    sub = f"GNU General Public License, version {version}: the preamble" if dark else "Freedom to share and change all versions of a program"
    items = "".join(f"<li><span class='shape' data-kind='icon'></span><span>{esc(p)}</span></li>" for p in picks)
    body = (f"<h1>{esc(title)}</h1><h2>{esc(sub)}</h2><div class='rule shape' data-kind='rule'></div><ul>{items}</ul>"
            f"<div class='foot'><span>{esc(texts['preamble_path'])}</span><span>{3 if dark else 2} / 14</span></div>")
    return page("slide", css, body)


def slide_light(texts, rng, **opts):
    return slide(texts, rng, dark=False)


def slide_dark(texts, rng, **opts):
    return slide(texts, rng, dark=True)


# --- e-mail list ------------------------------------------------------------------------------

def email(texts, rng, **opts):
    css = """
body { font-family: 'Noto Sans'; font-size: 13px; color: #202124; background: #f6f8fc; display: flex; flex-direction: column; }
.top { height: 60px; display: flex; align-items: center; gap: 16px; padding: 0 18px; flex: none; }
.top .logo { font-size: 20px; color: #444746; width: 210px; }
.search { flex: 0 1 720px; background: #e9eef6; border-radius: 24px; height: 44px; display: flex; align-items: center; gap: 14px; padding: 0 18px; color: #5f6368; font-size: 15px; }
.mid { flex: 1; display: flex; min-height: 0; }
.nav { width: 240px; padding: 6px 0; flex: none; font-size: 14px; }
.compose { margin: 4px 12px 14px; background: #c2e7ff; border-radius: 14px; padding: 16px 22px; display: inline-flex; gap: 12px; align-items: center; font-weight: bold; }
.nv { display: flex; align-items: center; gap: 16px; padding: 5px 24px; border-radius: 0 16px 16px 0; margin-right: 10px; }
.nv.on { background: #d3e3fd; font-weight: bold; }
.nv .c { margin-left: auto; font-size: 12px; }
.list { flex: 1; background: #ffffff; border-radius: 16px; margin: 0 16px 16px 0; overflow: hidden; display: flex; flex-direction: column; }
.tb { display: flex; gap: 22px; padding: 12px 16px; align-items: center; border-bottom: 1px solid #eeeeee; flex: none; }
.tb .sp { flex: 1; }
.r { display: flex; align-items: center; gap: 12px; padding: 0 16px; height: 40px; border-bottom: 1px solid #f1f3f4; white-space: nowrap; }
.r.u { font-weight: bold; background: #ffffff; }
.r.s { background: #f2f6fc; }
.from { width: 200px; flex: none; overflow: hidden; }
.subj { flex: 1; overflow: hidden; min-width: 0; }
.snip { color: #5f6368; font-weight: normal; }
.date { width: 70px; text-align: right; flex: none; font-size: 12px; }
"""
    entries = texts["entries"]
    nav = [("mail", "Inbox", "1,204"), ("star", "Starred", ""), ("play", "Snoozed", ""), ("files", "Sent", ""),
           ("box", "Drafts", "7"), ("bell", "Updates", "36"), ("trash", "Trash", "")]
    navs = "".join(f"<div class='nv{' on' if i == 0 else ''}'>{svg_icon(k, '#444746', 18)}<span>{n}</span><span class='c'>{c}</span></div>" for i, (k, n, c) in enumerate(nav))
    rows = []
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    offset = int(opts.get("offset", 40))
    stars = opts.get("stars", "1") != "0"
    for i, e in enumerate(entries[offset:offset + 24]):
        unread = i % 3 != 2
        words = e[4].split()
        subject = " ".join(words[:8])
        snippet = " ".join(words[8:24])
        snip = f"<span class='snip'> - {esc(snippet)}</span>" if snippet else ""
        star = svg_icon("star", "#f4b400" if i % 5 == 1 else "#c4c7c5", 16)
        date = f"{months[(i * 5) % 12]} {1 + (i * 7) % 28}"
        rows.append(f"<div class='r{' u' if unread else ' s'}'>{svg_icon('box', '#8a8a8a', 16)}{star if stars else ''}"
                    f"<span class='from'>{esc(e[2])}</span><span class='subj'>[{esc(e[0])} {esc(e[1])}] {esc(subject)}"
                    f"{snip}</span><span class='date'>{date}</span></div>")
    body = (f"<div class='top'>{svg_icon('dots', '#444746', 20)}<span class='logo'>Mail</span>"
            f"<div class='search'>{svg_icon('search', '#444746', 18)}<span>Search mail</span></div>"
            f"<span style='flex:1'></span>{svg_icon('gear', '#444746', 20)}{svg_icon('user', '#444746', 26)}</div>"
            f"<div class='mid'><div class='nav'><div class='compose'>{svg_icon('files', '#202124', 18)}Compose</div>{navs}</div>"
            f"<div class='list'><div class='tb'>{svg_icon('box', '#444746', 18)}{svg_icon('trash', '#444746', 18)}{svg_icon('dots', '#444746', 18)}"
            f"<span class='sp'></span><span>1-24 of 1,204</span></div>{''.join(rows)}</div></div>")
    return page("email", css, body)


# --- form -------------------------------------------------------------------------------------

def form(texts, rng, **opts):
    css = """
body { font-family: 'DejaVu Sans'; font-size: 14px; color: #1f2937; background: #eef1f5; display: flex; flex-direction: column; align-items: center; }
.nav { align-self: stretch; height: 52px; background: #ffffff; border-bottom: 1px solid #d8dde3; display: flex; align-items: center; gap: 22px; padding: 0 28px; flex: none; }
.nav b { font-size: 16px; margin-right: 20px; }
.card { width: 820px; background: #ffffff; border: 1px solid #d8dde3; border-radius: 8px; margin-top: 26px; padding: 24px 30px; }
h1 { font-size: 21px; margin-bottom: 4px; }
.hint { color: #6b7280; font-size: 13px; margin-bottom: 18px; }
.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 14px 24px; }
.fld label { display: block; font-size: 13px; font-weight: bold; margin-bottom: 5px; }
.in { border: 1px solid #c4cad3; border-radius: 5px; padding: 7px 10px; background: #ffffff; display: flex; justify-content: space-between; align-items: center; white-space: nowrap; overflow: hidden; }
.wide { grid-column: 1 / 3; }
.area { border: 1px solid #c4cad3; border-radius: 5px; padding: 8px 10px; line-height: 1.45; height: 108px; overflow: hidden; }
.checks { display: flex; gap: 26px; margin-top: 4px; }
.ck { display: flex; gap: 8px; align-items: center; }
.btns { display: flex; justify-content: flex-end; gap: 12px; margin-top: 20px; border-top: 1px solid #e5e7eb; padding-top: 16px; }
.btn { border: 1px solid #c4cad3; border-radius: 5px; padding: 8px 18px; background: #ffffff; }
.btn.p { background: #2563eb; border-color: #2563eb; color: #ffffff; }
"""
    e = texts["entries"][70]
    pkg = [p for p in texts["packages"] if p[0] == e[0]] or texts["packages"][:1]
    desc = " ".join(x[4] for x in texts["entries"][70:73])
    fields = [("Package name", e[0], False), ("Version", e[1], False), ("Maintainer", e[2], False),
              ("Upload date", e[3], False), ("Section", pkg[0][3], True), ("Priority", pkg[0][4], True),
              ("Architecture", pkg[0][5], True), ("Bug tracker", f"https://bugs.debian.org/{e[0]}", False)]
    cells = "".join(f"<div class='fld'><label>{n}</label><div class='in'><span>{esc(v)}</span>{svg_icon('down', '#6b7280', 12) if sel else ''}</div></div>" for n, v, sel in fields)
    checks = "".join(f"<span class='ck'>{svg_icon('check', '#2563eb', 16) if on else svg_icon('box', '#6b7280', 16)}<span>{t}</span></span>"
                     for t, on in [("Close the bugs it fixes", True), ("Notify the uploaders", True), ("Sign the upload", False)])
    body = (f"<div class='nav'>{svg_icon('files', '#2563eb', 20)}<b>Upload queue</b><span>Dashboard</span><span>Packages</span><span>Uploads</span><span>Settings</span>"
            f"<span style='flex:1'></span>{svg_icon('bell', '#6b7280', 18)}{svg_icon('user', '#6b7280', 22)}</div>"
            f"<div class='card'><h1>New upload</h1><div class='hint'>Fill in the source package's details; the changes file is made from them.</div>"
            f"<div class='grid'>{cells}<div class='fld wide'><label>Changes</label><div class='area'>{esc(desc)}</div></div>"
            f"<div class='fld wide'><label>Options</label><div class='checks'>{checks}</div></div></div>"
            f"<div class='btns'><span class='btn'>Cancel</span><span class='btn'>Save draft</span><span class='btn p'>Upload</span></div></div>")
    return page("form", css, body)


# --- article ----------------------------------------------------------------------------------

def article(texts, rng, **opts):
    css = """
body { font-family: 'Liberation Serif'; color: #222222; background: #ffffff; display: flex; flex-direction: column; }
.nav { height: 50px; border-bottom: 1px solid #e0e0e0; display: flex; align-items: center; gap: 24px; padding: 0 40px; font-family: 'Noto Sans'; font-size: 14px; flex: none; }
.nav b { font-size: 18px; margin-right: 24px; }
.mid { display: flex; gap: 48px; padding: 26px 60px; flex: 1; min-height: 0; }
.text { flex: 1; max-width: 760px; overflow: hidden; }
h1 { font-size: 34px; line-height: 1.2; margin-bottom: 10px; }
.by { font-family: 'Noto Sans'; font-size: 13px; color: #6a6a6a; margin-bottom: 18px; display: flex; gap: 10px; align-items: center; }
p { font-size: 17px; line-height: 1.55; margin-bottom: 14px; }
.aside { width: 280px; font-family: 'Noto Sans'; font-size: 14px; flex: none; }
.aside h3 { font-size: 13px; color: #6a6a6a; margin-bottom: 10px; font-weight: bold; }
.aside div { padding: 8px 0; border-bottom: 1px solid #eeeeee; line-height: 1.4; }
"""
    paras = paragraphs(texts["terms"])
    text = "".join(f"<p>{esc(p)}</p>" for p in paras[1:8])
    related = "".join(f"<div>{esc(' '.join(s.split()[:9]))}</div>" for s in sentences(texts["preamble"])[6:12])
    body = (f"<div class='nav'><b>Licence notes</b><span>Licences</span><span>Packaging</span><span>Policy</span><span style='flex:1'></span>{svg_icon('search', '#555555', 16)}</div>"
            f"<div class='mid'><div class='text'><h1>What the {esc(licence_name(texts))} means by its words</h1>"
            f"<div class='by'>{dot('#888888', 22)}<span>From {esc(texts['terms_path'])}</span>"
            f"{symbol('·', '#6a6a6a', 13)}<span>6 min read</span></div>{text}</div>"
            f"<div class='aside'><h3>More from the GPL</h3>{related}</div></div>")
    return page("article", css, body)


# --- a dark slide of a licence's section: a small gray header, a 48 px bold title -----------

def strip_rules(text):
    """A paragraph without the lines of dashes or equals signs that underline a heading."""
    return " ".join(w for w in text.split() if not re.fullmatch(r"[-=]{3,}", w))


def slide_terms(texts, rng, **opts):
    css = """
body { background: #16181d; color: #d9dde4; font-family: 'Noto Sans'; display: flex; flex-direction: column; padding: 56px 96px 36px; }
.hd { font-size: 13px; color: #8a909c; letter-spacing: 0.3px; margin-bottom: 22px; }
h1 { font-size: 48px; font-weight: bold; color: #ffffff; margin-bottom: 26px; }
p { font-size: 17px; line-height: 1.55; margin-bottom: 14px; max-width: 1400px; }
.foot { margin-top: auto; display: flex; justify-content: space-between; font-size: 14px; color: #8a909c; }
.text { flex: 1; overflow: hidden; }
"""
    header = " · ".join(" ".join(l.split()) for l in texts["header"].split("\n") if l.strip())
    paras = [strip_rules(p) for p in paragraphs(texts["terms"])]
    title, body = paras[0], paras[1:1 + int(opts.get("paragraphs", 4))]
    text = "".join(f"<p>{esc(p)}</p>" for p in body)
    doc = (f"<div class='hd'>{esc(header)}</div><h1>{esc(title)}</h1><div class='text'>{text}</div>"
           f"<div class='foot'><span>{esc(texts['terms_path'])}</span><span>{rng.randint(2, 9)} / {rng.randint(20, 40)}</span></div>")
    return page("slide", css, doc)


# --- a man page in a pager, its inverse-video status line at the bottom -----------------------

def pager(texts, rng, **opts):
    """A man page in a pager, dark or (theme=light) black on white; line=: the first line shown."""
    fg, bg, bold = ("#1a1a1a", "#ffffff", "#000000") if opts.get("theme") == "light" else ("#cfcfcf", "#101010", "#ffffff")
    css = """
body { background: BG; color: FG; font-family: 'DejaVu Sans Mono'; font-size: 15px; display: flex; flex-direction: column; }
.screen { flex: 1; overflow: hidden; padding: 2px 3px 0; line-height: 19px; white-space: pre; }
.screen b { color: BOLD; font-weight: bold; }
.screen u { text-decoration: underline; text-decoration-color: FG; }
.status { flex: none; margin: 0 3px 2px; line-height: 19px; white-space: pre; background: FG; color: BG; align-self: flex-start; }
""".replace("FG", fg).replace("BG", bg).replace("BOLD", bold)
    first = int(opts.get("line", 1))
    rows = int(opts.get("rows", 52))
    lines = []
    for runs in texts["man"][first - 1:first - 1 + rows]:
        out = []
        for text, style in runs:
            out.append(f"<{style}>{esc(text)}</{style}>" if style else esc(text))
        lines.append(f"<div>{''.join(out) or ' '}</div>")
    name, section = texts["man_name"].rsplit(".", 1)
    status = f" Manual page {name}({section}) line {first} (press h for help or q to quit)"
    return page("pager", css, f"<div class='screen'>{''.join(lines)}</div><div class='status'>{esc(status)}</div>")


# --- a bar chart: the axis title and the bars' labels turned 90 degrees -------------------------

def chart(texts, rng, **opts):
    css = """
body { font-family: 'Liberation Sans'; font-size: 14px; color: #333333; background: #ffffff; display: flex; flex-direction: column; padding: 28px 40px; }
h1 { font-size: 22px; font-weight: bold; margin-bottom: 4px; }
.sub { color: #666666; margin-bottom: 18px; }
.plot { flex: 1; display: flex; min-height: 0; }
.ytitle { width: 40px; position: relative; flex: none; }
.ytitle span { position: absolute; left: 50%; top: 50%; white-space: nowrap; transform: translate(-50%, -50%) rotate(-90deg); font-size: 16px; color: #444444; }
.axis { display: flex; flex-direction: column; justify-content: space-between; text-align: right; padding: 0 8px 190px 0; color: #555555; flex: none; }
.area { flex: 1; display: flex; flex-direction: column; min-width: 0; }
.bars { flex: 1; display: flex; align-items: flex-end; gap: 14px; border-left: 1px solid #888888; border-bottom: 1px solid #888888; padding: 0 12px; }
.bar { flex: 1; background: #3d7bd9; }
.labels { height: 190px; display: flex; gap: 14px; padding: 0 12px; flex: none; }
.labels div { flex: 1; position: relative; }
.labels span { position: absolute; left: 50%; top: 8px; white-space: nowrap; transform-origin: 0 0; transform: rotate(-90deg) translate(-100%, -50%); font-size: 14px; }
.note { margin-top: 12px; color: #666666; font-size: 13px; }
"""
    pk = sorted(texts["packages"], key=lambda p: -int(p[2]))
    offset = int(opts.get("offset", 0))
    top = pk[offset:offset + int(opts.get("bars", 16))]
    peak = int(top[0][2])
    step = max(1, peak // 1024 // 4)
    axis = "".join(f"<span>{step * k}</span>" for k in range(4, -1, -1))
    bars = "".join(f"<div class='bar shape' data-kind='bar' style='height:{max(1.0, 96 * int(p[2]) / (step * 4 * 1024)):.1f}%'></div>" for p in top)
    labels = "".join(f"<div><span data-angle='270'>{esc(p[0])}</span></div>" for p in top)
    doc = (f"<h1>The largest installed packages</h1><div class='sub'>{len(top)} of {len(texts['packages'])} packages, "
           f"by their installed size</div>"
           f"<div class='plot'><div class='ytitle'><span data-angle='270'>Installed size (MB)</span></div><div class='axis'>{axis}</div>"
           f"<div class='area'><div class='bars'>{bars}</div><div class='labels'>{labels}</div></div></div>"
           f"<div class='note'>Sizes as dpkg records them (Installed-Size, in kilobytes).</div>")
    return page("chart", css, doc)


# --- a dense spreadsheet: narrow cells, dates beside times, numbers beside names ------------------

MONTHS = {m: i + 1 for i, m in enumerate(["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"])}


def sheet_dense(texts, rng, **opts):
    css = """
body { font-family: 'Liberation Sans'; font-size: 12px; color: #202124; background: #ffffff; display: flex; flex-direction: column; }
.bar { display: flex; gap: 14px; padding: 6px 10px; font-size: 13px; border-bottom: 1px solid #c7c7c7; flex: none; align-items: center; }
.grid { flex: 1; overflow: hidden; }
table { border-collapse: collapse; }
td, th { height: 17px; padding: 0 2px; border-right: 1px solid #d6d6d6; border-bottom: 1px solid #d6d6d6; white-space: nowrap; }
th { background: #f3f3f3; font-weight: normal; color: #555555; text-align: center; }
td.n { text-align: right; }
td.h { background: #f3f3f3; color: #555555; text-align: right; }
tr.hd td { font-weight: bold; background: #eef3fb; }
"""
    users = [l.split(":") for l in texts["passwd"].splitlines() if l.count(":") >= 2]
    entries = texts["entries"]
    pk = texts["packages"]
    licences = texts["licences"]
    offset = int(opts.get("offset", 0))
    head = "<tr><th></th>" + "".join(f"<th>{c}</th>" for c in "ABCDEFGHIJ") + "</tr>"
    out = [head, "<tr class='hd'><td class='h'>1</td><td>Id</td><td>User</td><td>Date</td><td>Time</td><td>Package</td>"
                 "<td>Version</td><td class='n'>KB</td><td>Licence</td><td>Section</td><td>Signed by</td></tr>"]
    for i in range(int(opts.get("rows", 58))):
        e = entries[(offset + i) % len(entries)]
        m = re.match(r"\w+, (\d+) (\w+) (\d+) (\d+):(\d+)", e[3])
        date, time = (f"{m.group(3)}-{MONTHS.get(m.group(2), 1):02d}-{int(m.group(1)):02d}", f"{m.group(4)}:{m.group(5)}") if m else (e[3], "")
        user = users[i % len(users)]
        p = pk[(offset + i) % len(pk)]
        out.append(f"<tr><td class='h'>{i + 2}</td><td class='n'>{esc(user[2])}</td><td>{esc(user[0])}</td><td>{date}</td><td>{time}</td>"
                   f"<td>{esc(p[0])}</td><td>{esc(p[1])}</td><td class='n'>{int(p[2]):,}</td><td>{esc(licences.get(p[0], ''))}</td>"
                   f"<td>{esc(p[3])}</td><td>{esc(e[2])}</td></tr>")
    doc = (f"<div class='bar'>{svg_icon('files', '#0f9d58', 18)}<span>uploads-and-users.ods</span><span>File</span><span>Edit</span>"
           f"<span>View</span><span>Data</span></div><div class='grid'><table>{''.join(out)}</table></div>")
    return page("spreadsheet", css, doc)


# --- a package list with coloured badges ---------------------------------------------------------

BADGES = {"required": "#c62828", "important": "#e65100", "standard": "#1565c0", "optional": "#2e7d32", "extra": "#6d6d6d"}


def badges(texts, rng, **opts):
    css = """
body { font-family: 'Noto Sans'; font-size: 14px; color: #1f2328; background: #f6f8fa; display: flex; flex-direction: column; }
.top { height: 54px; background: #24292f; color: #ffffff; display: flex; align-items: center; gap: 16px; padding: 0 24px; flex: none; }
.top b { font-size: 17px; }
.list { margin: 18px 28px; background: #ffffff; border: 1px solid #d0d7de; border-radius: 6px; overflow: hidden; flex: 1; }
.row { display: flex; align-items: center; gap: 12px; padding: 7px 16px; border-bottom: 1px solid #eaeef2; white-space: nowrap; }
.name { font-weight: bold; width: 300px; overflow: hidden; }
.ver { color: #57606a; width: 260px; overflow: hidden; }
.badge { border: 1px solid; border-radius: 12px; padding: 0 9px; font-size: 12px; line-height: 20px; }
.sec { background: #ddf4ff; color: #0969da; border-radius: 12px; padding: 0 9px; font-size: 12px; line-height: 20px; }
.size { margin-left: auto; color: #57606a; }
"""
    pk = texts["packages"]
    offset = int(opts.get("offset", 0))
    rows = []
    for p in pk[offset:offset + int(opts.get("rows", 28))]:
        colour = BADGES.get(p[4], "#6d6d6d")
        rows.append(f"<div class='row'><span class='name'>{esc(p[0])}</span><span class='ver'>{esc(p[1])}</span>"
                    f"<span class='badge' style='color:{colour};border-color:{colour}'>{esc(p[4])}</span>"
                    f"<span class='sec'>{esc(p[3])}</span><span class='size'>{int(p[2]):,} KB</span></div>")
    doc = (f"<div class='top'>{svg_icon('box', '#ffffff', 20)}<b>Installed packages</b><span>{len(pk)} packages</span></div>"
           f"<div class='list'>{''.join(rows)}</div>")
    return page("badges", css, doc)


# --- a file manager in 11 px UI text ------------------------------------------------------------

def files(texts, rng, **opts):
    css = """
body { font-family: 'DejaVu Sans'; font-size: 11px; color: #2e3436; background: #ffffff; display: flex; flex-direction: column; }
.head { height: 38px; background: #ebebeb; border-bottom: 1px solid #cdc7c2; display: flex; align-items: center; gap: 10px; padding: 0 10px; flex: none; }
.path { background: #ffffff; border: 1px solid #cdc7c2; border-radius: 4px; padding: 3px 8px; }
.mid { flex: 1; display: flex; min-height: 0; }
.side { width: 170px; background: #f6f5f4; border-right: 1px solid #cdc7c2; padding: 8px 0; flex: none; }
.pl { display: flex; gap: 8px; align-items: center; padding: 4px 12px; }
.pl.on { background: #dcdcdc; }
.main { flex: 1; overflow: hidden; }
table { border-collapse: collapse; width: 100%; }
th { text-align: left; font-weight: bold; padding: 4px 8px; border-bottom: 1px solid #dddddd; color: #555753; }
td { padding: 2px 8px; white-space: nowrap; }
tr:nth-child(odd) td { background: #f8f8f8; }
td.n { text-align: right; }
.foot { height: 22px; border-top: 1px solid #cdc7c2; display: flex; align-items: center; padding: 0 10px; color: #555753; flex: none; }
"""
    places = [("home", "Home"), ("files", "Documents"), ("down", "Downloads"), ("play", "Music"), ("star", "Starred"),
              ("trash", "Trash"), ("box", "Other Locations")]
    side = "".join(f"<div class='pl{' on' if i == 1 else ''}'>{svg_icon(k, '#555753', 14)}<span>{n}</span></div>" for i, (k, n) in enumerate(places))
    rows = []
    for line in texts["ls_frame"] + texts["ls"]:
        f = line.split()
        if len(f) < 8:
            continue
        name = " ".join(f[7:])
        kind = "Folder" if f[0].startswith("d") else "Link" if f[0].startswith("l") else "Python script" if name.endswith(".py") else "Program"
        rows.append(f"<tr><td>{svg_icon('files' if kind != 'Folder' else 'box', '#777777', 13)} {esc(name)}</td><td class='n'>{int(f[4]):,} bytes</td>"
                    f"<td>{kind}</td><td>{esc(f[5])} {esc(f[6])}</td><td>{esc(f[0])}</td></tr>")
    doc = (f"<div class='head'>{svg_icon('down', '#555753', 14)}<span class='path'>{esc(texts['ls_frame_path'])}</span>"
           f"<span style='flex:1'></span>{svg_icon('search', '#555753', 14)}{svg_icon('dots', '#555753', 14)}</div>"
           f"<div class='mid'><div class='side'>{side}</div><div class='main'><table><tr><th>Name</th><th>Size</th><th>Type</th>"
           f"<th>Modified</th><th>Permissions</th></tr>{''.join(rows)}</table></div></div>"
           f"<div class='foot'>{len(rows)} items</div>")
    return page("files", css, doc)


# --- a PDF page in a viewer ---------------------------------------------------------------------

def pdf(texts, rng, **opts):
    css = """
body { font-family: 'DejaVu Sans'; font-size: 13px; background: #525659; display: flex; flex-direction: column; }
.tb { height: 42px; background: #323639; color: #f1f1f1; display: flex; align-items: center; gap: 18px; padding: 0 18px; flex: none; }
.tb .sp { flex: 1; }
.view { flex: 1; overflow: hidden; display: flex; justify-content: center; padding-top: 22px; }
.sheet { width: 820px; background: #ffffff; padding: 70px 80px; font-family: 'Liberation Serif'; font-size: 15px; line-height: 1.45; color: #111111; }
.sheet h2 { font-size: 19px; text-align: center; margin-bottom: 18px; }
.sheet p { margin-bottom: 10px; text-align: justify; }
"""
    name = os.path.basename(texts["preamble_path"])
    paras = [strip_rules(p) for p in paragraphs(texts["preamble"])]
    text = "".join(f"<p>{esc(p)}</p>" for p in paras[1:])
    doc = (f"<div class='tb'>{svg_icon('dots', '#f1f1f1', 16)}<span>{esc(name)}.pdf</span><span class='sp'></span>"
           f"<span>1 / {rng.randint(5, 14)}</span><span>100%</span>{svg_icon('down', '#f1f1f1', 14)}<span class='sp'></span>"
           f"{svg_icon('files', '#f1f1f1', 16)}</div>"
           f"<div class='view'><div class='sheet'><h2>{esc(paras[0])}</h2>{text}</div></div>")
    return page("pdf", css, doc)


# --- a GTK-like dialog over its window -------------------------------------------------------------

def dialog(texts, rng, **opts):
    css = """
body { font-family: 'Noto Sans'; font-size: 14px; color: #2e3436; background: #9a9a9a; display: flex; align-items: center; justify-content: center; }
.win { position: absolute; inset: 0; background: #f6f5f4; }
.win .hb { height: 46px; background: #ebebeb; border-bottom: 1px solid #d0d0d0; display: flex; align-items: center; justify-content: center; font-weight: bold; }
.win .list { padding: 14px 24px; color: #8a8a8a; line-height: 1.9; }
.shade { position: absolute; inset: 0; background: rgba(0, 0, 0, 0.35); }
.dlg { position: relative; width: 520px; background: #ffffff; border-radius: 12px; box-shadow: 0 4px 18px rgba(0,0,0,0.35); overflow: hidden; }
.dlg .b { padding: 26px 28px 18px; }
.dlg h2 { font-size: 17px; text-align: center; margin-bottom: 10px; }
.dlg p { text-align: center; line-height: 1.45; color: #444444; }
.ck { display: flex; gap: 8px; align-items: center; justify-content: center; margin-top: 14px; }
.btns { display: flex; border-top: 1px solid #dedede; }
.btns span { flex: 1; text-align: center; padding: 12px 0; font-weight: bold; }
.btns span + span { border-left: 1px solid #dedede; color: #c01c28; }
"""
    offset = int(opts.get("offset", 0))
    e = texts["entries"][offset]
    behind = "".join(f"<div>{esc(x[0])} {esc(x[1])}</div>" for x in texts["entries"][offset + 1:offset + 16])
    doc = (f"<div class='win'><div class='hb'>Software Updates</div><div class='list'>{behind}</div></div><div class='shade'></div>"
           f"<div class='dlg'><div class='b'><h2>Install {esc(e[0])} {esc(e[1])}?</h2><p>{esc(e[4])}</p>"
           f"<div class='ck'>{svg_icon('check', '#3584e4', 16)}<span>Restart the services it updates</span></div></div>"
           f"<div class='btns'><span>Cancel</span><span>Install</span></div></div>")
    return page("dialog", css, doc)


KINDS = {
    "chat": chat, "dashboard": dashboard, "spreadsheet": spreadsheet, "code_light": code_light,
    "code_dark": code_dark, "terminal": terminal, "slide_light": slide_light, "slide_dark": slide_dark,
    "email": email, "form": form, "article": article, "slide_terms": slide_terms, "pager": pager,
    "chart": chart, "sheet_dense": sheet_dense, "badges": badges, "files": files, "pdf": pdf, "dialog": dialog,
}
