#!/usr/bin/env python3
"""Takes the text the screens show from this machine's Debian packages, at run time, as the
file list sources.txt pins it, and writes one JSON document per variant (tuning, heldout):

    python3 bench/quistra/screens/collect_texts.py OUT_DIR

Nothing of it is kept in the repository: the texts are the packages' (licences, changelogs,
Python's sources, man pages) and command outputs made in a fixed environment (ps in a PID
namespace of its own, df over tmpfs file systems of fixed sizes in a mount namespace of its
own). The same machine with the same packages gives the same texts; each text's SHA-256 is
written beside it (texts.sha256) so that two runs can be compared.
"""
import fnmatch
import gzip
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "sources.txt")
C_ENV = dict(os.environ, LC_ALL="C.UTF-8", COLUMNS="150", TZ="UTC")


class Missing(Exception):
    pass


def sources(path=SOURCES):
    """[(variant, key, package, path, [selection words])] in file order."""
    rows, current = [], None
    with open(path) as f:
        for line in f:
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line[0].isspace():
                if current is None:
                    raise ValueError(f"{path}: a continued line before any source")
                current[4].extend(shlex.split(line))
                continue
            words = shlex.split(line)
            if len(words) < 5:
                raise ValueError(f"{path}: a source needs VARIANT KEY PACKAGE PATH SELECTION: {line.strip()}")
            current = (words[0], words[1], words[2], words[3], words[4:])
            rows.append(current)
    return rows


def read(path, package):
    if not os.path.exists(path):
        raise Missing(f"{path} (package {package})")
    if path.endswith(".gz"):
        with gzip.open(path, "rt", errors="replace") as f:
            return f.read()
    with open(path, errors="replace") as f:
        return f.read()


def run(args, env=None, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, env=env or C_ENV, **kw).stdout


CHANGELOG_BLOCK = re.compile(r"^(\S+) \(([^)]+)\)[^\n]*\n(.*?)^ -- (.+?) <[^>]*>  (.+?)$", re.M | re.S)


def changelog(text, versions):
    """[package, version, signer, date, entry] of the given versions, in the file's order."""
    rows = []
    for name, version, body, signer, date in CHANGELOG_BLOCK.findall(text):
        if version not in versions:
            continue
        entries = re.split(r"^  \* ", body, flags=re.M)[1:]
        for entry in entries[:5]:
            entry = " ".join(entry.split())
            if 12 <= len(entry) <= 400 and entry.isascii():
                rows.append([name, version, signer.strip(), date.strip(), entry])
    return rows


def man_page(path):
    """The page as lines of [text, style] runs: style "b" bold, "u" underlined, "" plain."""
    out = run(["man", "--no-hyphenation", "--no-justification", "-E", "UTF-8", "-P", "cat", "-l", path],
              env=dict(C_ENV, MANWIDTH="100", MAN_KEEP_FORMATTING="1", GROFF_NO_SGR="1"))
    lines = []
    for raw in out.split("\n"):
        raw = re.sub(r"\x1b\[[0-9;]*m", "", raw)
        chars = []  # (char, style)
        i = 0
        while i < len(raw):
            if i + 2 < len(raw) and raw[i + 1] == "\b":
                a, b = raw[i], raw[i + 2]
                chars.append((b, "u" if a == "_" and b != "_" else "b"))
                i += 3
                while i + 1 < len(raw) and raw[i] == "\b":  # bold drawn more than twice
                    i += 2
                continue
            chars.append((raw[i], ""))
            i += 1
        runs = []
        for ch, style in chars:
            if runs and runs[-1][1] == style:
                runs[-1][0] += ch
            else:
                runs.append([ch, style])
        lines.append(runs)
    while lines and not lines[-1]:
        lines.pop()
    return lines


# Only the namespace's first shell starts processes (no child starts another while it does),
# so that every process gets the same PID on every run, and every one of them waits on a
# pipe or a timer (no polling), so that its state is the same.
PS_SCRIPT = """
sleep 600 & sleep 600 & sleep 600 | tail -n 5 & sleep 600 | cat & sleep 600 | sort &
/usr/bin/python3 -c 'import time; time.sleep(600)' & sleep 600 | grep -c root &
( sleep 1; ps -eo pid,ppid,user,pri,ni,vsz,stat,time,comm --sort=pid )
"""

DF_SCRIPT = """
set -e
mount -t tmpfs -o size=4m tmpfs /mnt
for m in srv:512m:45 cache:128m:5 home:2g:101; do
  name=${m%%:*}; rest=${m#*:}; size=${rest%%:*}; used=${rest#*:}
  mkdir -p /mnt/$name
  mount -t tmpfs -o size=$size tmpfs /mnt/$name
  dd if=/dev/zero of=/mnt/$name/data bs=1M count=$used status=none
done
df -h /mnt/srv /mnt/cache /mnt/home
"""


def command(key):
    try:
        return fixed_environment(key)
    except (subprocess.CalledProcessError, FileNotFoundError) as e:
        raise Missing(f"{key} in a namespace of its own: {e} (unshare needs root and util-linux)")


def fixed_environment(key):
    if key == "ps":
        return run(["unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", PS_SCRIPT])
    if key == "df":
        return run(["unshare", "--mount", "sh", "-c", DF_SCRIPT])
    if key == "uname":
        return run(["uname", "-srm"]).strip()
    raise ValueError(f"no command for {key}")


def collect(variant_rows):
    texts = {"changelog": []}
    packages = []
    later = []
    for _, key, package, path, sel in variant_rows:
        how, args = sel[0], sel[1:]
        if how == "between":
            text = read(path, package)
            start = text.index(args[0])
            texts[key] = text[start:text.index(args[1], start + len(args[0]))]
            texts[key + "_path"] = path
        elif how == "lines":
            first, last = (int(v) for v in args[0].split("-"))
            lines = read(path, package).split("\n")[first - 1:last]
            texts[key] = "\n".join(line.expandtabs(4) for line in lines) + "\n"
            texts[key + "_path"] = path
        elif how == "versions":
            found = changelog(read(path, package), set(args))
            if not found:
                raise Missing(f"{path}: none of the versions {' '.join(args)} (package {package})")
            texts["changelog"] += found
        elif how == "names":
            if not os.path.isdir(path):
                raise Missing(f"{path} (package {package})")
            texts[key] = sorted(n for n in os.listdir(path) if any(fnmatch.fnmatch(n, p) for p in args))
        elif how == "ls":
            absent = [n for n in args if not os.path.lexists(os.path.join(path, n))]
            if absent:
                raise Missing(f"{path}/{{{','.join(absent)}}} (package {package})")
            texts[key] = run(["ls", "-ld", "--time-style=long-iso", "--"] + args, cwd=path).splitlines()
            texts[key + "_command"] = " ".join(args)
            texts[key + "_path"] = path
        elif how == "packages":
            fmt = "${Package}\t${Version}\t${Installed-Size}\t${Section}\t${Priority}\t${Architecture}\t${Status}\n"
            rows = [r.split("\t") for r in run(["dpkg-query", "-W", "-f=" + fmt] + args).splitlines()]
            by_name = {r[0]: r[:6] for r in rows if r[6].endswith(" installed")}
            absent = [n for n in args if n not in by_name]
            if absent:
                raise Missing("packages not installed: " + " ".join(absent))
            packages = [by_name[n] for n in args]
            texts[key] = packages
        elif how == "dpkg-l":
            texts[key] = run(["dpkg", "-l"] + args).splitlines()
            texts[key + "_command"] = " ".join(args)
        elif how == "man":
            if not os.path.exists(path):
                raise Missing(f"{path} (package {package})")
            texts[key] = man_page(path)
            texts[key + "_name"] = re.sub(r"\.gz$", "", os.path.basename(path))
        elif how == "run":
            texts[key] = command(key)
        elif how == "licences":
            later.append(key)
        else:
            raise ValueError(f"unknown selection {how}")
    for key in later:
        licences = {}
        for p in packages:
            path = f"/usr/share/doc/{p[0]}/copyright"
            value = ""
            if os.path.exists(path):
                m = re.search(r"^License:[ \t]*(\S.*)$", read(path, p[0]), re.M)
                value = m.group(1).strip() if m else ""
            licences[p[0]] = value
        texts[key] = licences
    return texts


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows = sources()
    sums = []
    for variant in sorted({r[0] for r in rows}):
        try:
            texts = collect([r for r in rows if r[0] == variant])
        except Missing as e:
            print(f"collect_texts.py: not on this machine: {e}", file=sys.stderr)
            return 1
        data = json.dumps(texts, indent=0, sort_keys=True, ensure_ascii=False)
        with open(os.path.join(out, variant + ".json"), "w") as f:
            f.write(data + "\n")
        for key in sorted(texts):
            sums.append(f"{hashlib.sha256(json.dumps(texts[key], sort_keys=True).encode()).hexdigest()}  {variant} {key}")
    with open(os.path.join(out, "texts.sha256"), "w") as f:
        f.write("\n".join(sums) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
