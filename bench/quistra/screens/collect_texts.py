#!/usr/bin/env python3
"""Takes the text the screens show from this machine and keeps it in texts/, so that
make_screens.py lays out the same words on every run and on any machine:

    python3 bench/quistra/screens/collect_texts.py

Debian changelogs (entries and their signatures), licences, Python's own sources, and the
output of a few commands (ls -l, ps, dpkg -l, dpkg-query). Running it again replaces the
snapshot with this machine's text; the committed images and truth are made from the
committed snapshot.
"""
import gzip
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "texts")
PACKAGES = ["bash", "coreutils", "tar", "openssl", "tzdata", "python3.11", "sqlite3", "git", "curl",
            "libc6", "systemd", "sed", "grep", "gzip", "util-linux", "tesseract-ocr", "imagemagick", "sox"]
SOURCES = ["textwrap.py", "shlex.py", "bisect.py", "heapq.py", "fnmatch.py", "colorsys.py", "getopt.py"]


def write(name, text):
    with open(os.path.join(TEXTS, name), "w") as f:
        f.write(text)


def command(*args, lines=300):
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return "".join(out.splitlines(True)[:lines])


def changelogs():
    """One line per entry: package<TAB>version<TAB>signer<TAB>date<TAB>text of the entry."""
    rows = []
    for package in PACKAGES:
        path = f"/usr/share/doc/{package}/changelog.Debian.gz"
        if not os.path.exists(path):
            continue
        with gzip.open(path, "rt", errors="replace") as f:
            text = f.read()
        blocks = re.findall(r"^(\S+) \(([^)]+)\)[^\n]*\n(.*?)^ -- (.+?) <[^>]*>  (.+?)$", text, re.M | re.S)
        for name, version, body, signer, date in blocks[:6]:
            entries = re.split(r"^  \* ", body, flags=re.M)[1:]
            for entry in entries[:5]:
                entry = " ".join(entry.split())
                if 12 <= len(entry) <= 400 and entry.isascii():
                    rows.append("\t".join([name, version, signer.strip(), date.strip(), entry]))
    write("changelog_entries.tsv", "\n".join(rows) + "\n")


def licences():
    with open("/usr/share/common-licenses/GPL-3") as f:
        gpl = f.read()
    write("gpl3_preamble.txt", gpl[gpl.index("Preamble"):gpl.index("TERMS AND CONDITIONS")])
    with open("/usr/share/common-licenses/Apache-2.0") as f:
        apache = f.read()
    write("apache2_terms.txt", apache[apache.index("1. Definitions."):apache.index("4. Redistribution.")])


def python_sources():
    os.makedirs(os.path.join(TEXTS, "python"), exist_ok=True)
    for name in SOURCES:
        with open(f"/usr/lib/python3.11/{name}") as f:
            lines = f.read().split("\n")[:120]
        write(os.path.join("python", name), "\n".join(line.expandtabs(4) for line in lines) + "\n")
    names = sorted(n for n in os.listdir("/usr/lib/python3.11") if n.endswith(".py"))
    write("python_files.txt", "\n".join(names) + "\n")


def command_output():
    write("ls_usr_bin.txt", command("ls", "-l", "--time-style=long-iso", "/usr/bin"))
    ps = command("ps", "-eo", "pid,user,pri,ni,rss,stat,time,comm", "--sort=-rss")
    write("ps.txt", ps)
    write("dpkg_l.txt", command("dpkg", "-l"))
    write("dpkg_l_python3.txt", command("dpkg", "-l", "python3*", lines=40))
    write("dpkg_query.tsv", command("dpkg-query", "-W", "-f=${Package}\t${Version}\t${Installed-Size}\t${Section}\t${Priority}\t${Architecture}\n"))
    write("uname.txt", command("uname", "-srm"))
    write("df.txt", command("df", "-h", "-x", "tmpfs", "-x", "overlay"))


def main():
    os.makedirs(TEXTS, exist_ok=True)
    changelogs()
    licences()
    python_sources()
    command_output()


if __name__ == "__main__":
    main()
