#!/usr/bin/python3
"""Validates the documents that Velloran and Quistra write against the JSON Schemas in
schemas/ (draft 2020-12), with Debian's python3-jsonschema.

  check.py documents
  check.py velloran-reports|velloran-transcribe|velloran-meeting|velloran-errors --velloran PATH
  check.py quistra|quistra-fixtures --quistra PATH

Each program is run the way the host application runs it: from a folder of its own,
arguments in, standard input in, standard output, standard error and exit status out.
"""
import base64
import json
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

try:
    import jsonschema
    from jsonschema import validators as schema_validators
except ImportError as error:
    print(f"FAIL jsonschema is not installed (scripts/setup.sh installs python3-jsonschema): {error}")
    sys.exit(1)

from documents import DOCUMENTS

HERE = Path(__file__).resolve().parent
TOP = HERE.parent.parent.parent
SCHEMA_NAMES = ["velloran-status", "velloran-transcription", "velloran-error", "quistra-request", "quistra-response"]


def ecma_pattern(pattern):
    """The schema's regular expression with ECMA-262 meaning under Python's re: there, "$"
    also matches before a final line feed, so "Hello\\n" would pass a pattern that must
    refuse it. Outside character classes an unescaped "$" becomes "\\Z"."""
    out, escaped, in_class = [], False, False
    for c in pattern:
        if escaped:
            out.append(c)
            escaped = False
        elif c == "\\":
            out.append(c)
            escaped = True
        elif c == "[":
            in_class = True
            out.append(c)
        elif c == "]":
            in_class = False
            out.append(c)
        elif c == "$" and not in_class:
            out.append(r"\Z")
        else:
            out.append(c)
    return re.compile("".join(out))


def pattern_keyword(validator, pattern, instance, schema):
    if validator.is_type(instance, "string") and not ecma_pattern(pattern).search(instance):
        yield jsonschema.ValidationError(f"{instance!r} does not match {pattern!r}")


Validator = schema_validators.extend(jsonschema.Draft202012Validator, {"pattern": pattern_keyword})


def load_validators():
    found = {}
    for name in SCHEMA_NAMES:
        schema = json.loads((TOP / "schemas" / f"{name}.schema.json").read_text(encoding="utf-8"))
        Validator.check_schema(schema)
        found[name] = (Validator(schema), schema.get("examples", []))
    return found


VALIDATORS = load_validators()
failures = []
checked = 0


def fail(label, why):
    failures.append(f"{label}: {why}")


def expect_verdict(label, schema_name, document, expected):
    """Checks one parsed document against one schema; `expected` is the verdict it must get."""
    global checked
    checked += 1
    validator = VALIDATORS[schema_name][0]
    errors = list(validator.iter_errors(document))
    if (not errors) != expected:
        why = "" if not errors else " (" + "; ".join(f"/{'/'.join(map(str, e.path))} {e.message}" for e in errors) + ")"
        fail(label, f"{schema_name} {'accepted' if not errors else 'rejected'} {json.dumps(document)}{why}")


def parse_document(label, text):
    try:
        return json.loads(text)
    except ValueError as error:
        fail(label, f"not JSON: {text!r} ({error})")
        return None


def option(name):
    if name not in sys.argv or sys.argv.index(name) + 1 >= len(sys.argv):
        raise ValueError(f"missing {name} PATH")
    return str(Path(sys.argv[sys.argv.index(name) + 1]).resolve())


WORK = Path(tempfile.mkdtemp(prefix="vq-schemas-"))


def run(program, arguments, stdin=b""):
    result = subprocess.run([program, *arguments], cwd=WORK, input=stdin, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def silence_recording(seconds):
    file = WORK / "silence.wav"
    with wave.open(str(file), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        out.writeframes(b"\0\0" * 16000 * seconds)
    return file


def speech_recording():
    file = WORK / "speech.wav"
    made = subprocess.run(["flite", "-t", "Good morning everyone. The budget review starts now.", "-o", str(file)],
                          capture_output=True)
    if made.returncode != 0:
        raise RuntimeError("flite could not make a recording (scripts/setup.sh installs it)")
    return file


# --- Velloran -------------------------------------------------------------------------

def success(schema, check=None):
    return {"success": True, "schema": schema, "check": check}


def failure(message=None):
    def check(d):
        return message is None or d["error"] == message or f"error is {d['error']!r}, not {message!r}"
    return {"success": False, "schema": "velloran-error", "check": check}


UNKNOWN_LOCALE = "Apple Speech is unavailable for xx-YY on this Mac."


def velloran_reports():
    return [
        ("status", ["status"],
         success("velloran-status", lambda d: (d["locale"] == "en-US" and d["installed"]) or "en-US not reported installed")),
        ("status --locale en_us (an equivalent identifier)", ["status", "--locale", "en_us"],
         success("velloran-status", lambda d: d["locale"] == "en-US" or f"locale {d['locale']}")),
        ("status --locale xx-YY (an unknown locale)", ["status", "--locale", "xx-YY"],
         success("velloran-status", lambda d: not d["supported"] or "xx-YY reported supported")),
        ('status --locale "" (an empty locale)', ["status", "--locale", ""], success("velloran-status")),
        ("install", ["install", "--locale", "en-US"],
         success("velloran-status", lambda d: d["installed"] or "install did not report installed")),
        ("install an unknown locale", ["install", "--locale", "xx-YY"], failure(UNKNOWN_LOCALE)),
    ]


def velloran_transcribe():
    speech, silence = str(speech_recording()), str(silence_recording(1))
    return [
        ("transcribe a short recording", ["transcribe", "--input", speech],
         success("velloran-transcription", lambda d: len(d["segments"]) > 0 or "no segment")),
        ("transcribe a second of silence", ["transcribe", "--input", silence],
         success("velloran-transcription", lambda d: len(d["segments"]) == 0 or "segments from silence")),
        ("transcribe in an unknown locale", ["transcribe", "--locale", "xx-YY", "--input", speech],
         failure(UNKNOWN_LOCALE)),
    ]


def velloran_meeting():
    meeting = str(TOP / "samples" / "meeting.wav")
    several = lambda d: len(d["segments"]) > 1 or f"{len(d['segments'])} segments from the bundled meeting"  # noqa: E731
    return [("transcribe the bundled meeting recording", ["transcribe", "--input", meeting],
             success("velloran-transcription", several))]


def velloran_errors():
    not_audio = WORK / "notes.txt"
    not_audio.write_text("These are meeting notes, not audio.\n")
    return [
        ("no arguments", [], failure("Usage: Velloran <status|install|transcribe> [--locale en-US] [--input path]")),
        ("an unknown command", ["summarize"], failure("Unknown command: summarize")),
        ("transcribe without --input", ["transcribe"], failure("transcribe requires --input <audio path>.")),
        ("transcribe with an empty --input", ["transcribe", "--input", ""],
         failure("transcribe requires --input <audio path>.")),
        ("transcribe a missing file", ["transcribe", "--input", str(WORK / "no such folder" / "meeting.wav")], failure()),
        ("transcribe a file that is not audio", ["transcribe", "--input", str(not_audio)], failure()),
    ]


VELLORAN_SCENARIOS = {
    "velloran-reports": velloran_reports,
    "velloran-transcribe": velloran_transcribe,
    "velloran-meeting": velloran_meeting,
    "velloran-errors": velloran_errors,
}


def check_velloran(program, scenarios):
    """A success writes its document to standard output with exit status 0, a failure the
    error document to standard error with exit status 1; the other stream stays empty."""
    for label, arguments, expected in scenarios:
        status, stdout, stderr = run(program, arguments)
        written, silent, exit_status = (stdout, stderr, 0) if expected["success"] else (stderr, stdout, 1)
        if status != exit_status or silent != "":
            fail(label, f"exit status {status} (expected {exit_status}), stdout {stdout!r}, stderr {stderr!r}")
            continue
        if not written.endswith("\n") or written.index("\n") != len(written) - 1:
            fail(label, f"not one line ending in one line feed: {written!r}")
        document = parse_document(label, written)
        if document is None:
            continue
        expect_verdict(label, expected["schema"], document, True)
        verdict = expected["check"](document) if expected["check"] else True
        if verdict is not True:
            fail(label, f"{verdict}: {written.strip()}")


# --- Quistra --------------------------------------------------------------------------

def request(**members):
    return json.dumps(members).encode()


def check_quistra(program):
    image = base64.b64encode((HERE / "fixtures" / "two_lines.png").read_bytes()).decode()
    not_image = base64.b64encode(b"GIF89a but not really an image").decode()

    def has_words(d):
        words = [i["text"] for i in d["items"]]
        return all(w in words for w in ["Quarterly", "review", "Budget", "plan"]) or f"words {words}"

    def empty(d):
        return len(d["items"]) == 0 or "items from a failed request"

    wrapped = re.sub("(.{76})", "\\1\n", image)
    # (label, standard input, verdict of the request schema or None when it is not JSON, check)
    scenarios = [
        ("a screenshot of two lines", request(image=image), True, has_words),
        ("a request larger than one read", request(image=image, padding="x" * 70000), False, has_words),
        ("empty standard input", b"", None, empty),
        ("not JSON", b"image=abc", None, empty),
        ("base64 wrapped in lines", request(image=wrapped), False, empty),
        ("a data-URL header", request(image=f"data:image/png;base64,{image}"), False, empty),
        ("bad base64", request(image="@@not base64@@"), False, empty),
        ("a null image", request(image=None), False, empty),
        ("base64 of bytes that are no image", request(image=not_image), True, empty),
    ]
    for label, stdin, request_valid, check in scenarios:
        if request_valid is not None:
            expect_verdict(f"{label} (request)", "quistra-request", json.loads(stdin), request_valid)
        status, stdout, stderr = run(program, [], stdin)
        if status != 0 or stderr != "":
            fail(label, f"exit status {status} (expected 0), stdout {stdout!r}, stderr {stderr!r}")
            continue
        if stdout.endswith("\n"):
            fail(label, "the response ends in a line feed")
        document = parse_document(label, stdout)
        if document is None:
            continue
        expect_verdict(label, "quistra-response", document, True)
        if isinstance(document, dict) and document.get("items") == [] and stdout != '{"items":[]}':
            fail(label, f"empty response is not exactly {{\"items\":[]}}: {stdout}")
        verdict = check(document)
        if verdict is not True:
            fail(label, f"{verdict}: {stdout}")


IMAGE_SUFFIXES = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".gif", ".webp", ".bmp", ".pnm"}


def check_quistra_fixtures(program):
    """Every image the recognizer's own end-to-end tests use, and the bundled screenshot: each
    response validates, and an image that comes with its expected lines (NAME.lines) gives items."""
    folder = TOP / "tests" / "text_recognition" / "engines" / "fixtures"
    images = sorted(p for p in folder.iterdir() if p.suffix.lower() in IMAGE_SUFFIXES) if folder.is_dir() else []
    images.append(TOP / "samples" / "screenshot.png")
    for image in images:
        label = str(image.relative_to(TOP))
        status, stdout, stderr = run(program, [], request(image=base64.b64encode(image.read_bytes()).decode()))
        if status != 0 or stderr != "":
            fail(label, f"exit status {status} (expected 0), stderr {stderr!r}")
            continue
        document = parse_document(label, stdout)
        if document is None:
            continue
        expect_verdict(label, "quistra-response", document, True)
        expects_text = image.with_suffix(".lines").exists() or label.startswith("samples")
        if expects_text and not (isinstance(document, dict) and document.get("items")):
            fail(label, "no items from an image with text")


# --- Hand-written documents -----------------------------------------------------------

def check_documents():
    for name in SCHEMA_NAMES:
        for i, example in enumerate(VALIDATORS[name][1]):
            expect_verdict(f"example {i} of {name}", name, example, True)
    for schema_name, expected, label, document in DOCUMENTS:
        expect_verdict(f"{schema_name}: {label}", schema_name, document, expected)


def main():
    group = sys.argv[1] if len(sys.argv) > 1 else ""
    try:
        if group == "documents":
            check_documents()
        elif group in VELLORAN_SCENARIOS:
            check_velloran(option("--velloran"), VELLORAN_SCENARIOS[group]())
        elif group == "quistra":
            check_quistra(option("--quistra"))
        elif group == "quistra-fixtures":
            check_quistra_fixtures(option("--quistra"))
        else:
            raise ValueError(f"unknown group {group!r}; use documents, quistra, quistra-fixtures or "
                             + ", ".join(VELLORAN_SCENARIOS))
    except Exception as error:  # every problem is reported as a failure of the group
        fail(group, f"{type(error).__name__}: {error}")
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    for line in failures:
        print(f"FAIL {line}")
    print(f"{group}: {checked} documents checked against their schemas, {len(failures)} problems")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
