"""Hand-written documents with the verdict each schema must give them.

The ones that must fail show that the schemas are strict: an extra key, a missing key, a
wrong type, a value out of range each reject the document.
"""

INSTALLED = {"assetStatus": "installed", "available": True, "installed": True, "locale": "en-US", "supported": True}
SEGMENT = {"endMs": 1480, "startMs": 320, "text": "Hello", "tokens": [{"endMs": 1460, "startMs": 340, "text": "Hello"}]}
TRANSCRIPTION = {"segments": [SEGMENT], "text": "Hello"}
ITEM = {"text": "Hello", "confidence": 0.5, "box": {"x": 0.1, "y": 0.75, "width": 0.3, "height": 0.05}}


def with_(base, **fields):
    return {**base, **fields}


def without(base, key):
    return {k: v for k, v in base.items() if k != key}


def with_box(**box):
    return {"items": [with_(ITEM, box=with_(ITEM["box"], **box))]}


def with_item(**fields):
    return {"items": [with_(ITEM, **fields)]}


def with_segment(**fields):
    return with_(TRANSCRIPTION, segments=[with_(SEGMENT, **fields)])


def with_token(**fields):
    return with_segment(tokens=[with_(SEGMENT["tokens"][0], **fields)])


def unavailable(**fields):
    return with_({"assetStatus": "unavailable", "available": False, "installed": False, "locale": "en-US",
                  "reason": "Apple Speech is unavailable on this Mac.", "supported": False}, **fields)


# (schema, verdict, label, document)
DOCUMENTS = [
    # Status reports: every report the program can give passes.
    ("velloran-status", True, "installed", INSTALLED),
    ("velloran-status", True, "supported, not installed", with_(INSTALLED, assetStatus="supported", installed=False)),
    ("velloran-status", True, "downloading", with_(INSTALLED, assetStatus="downloading", installed=False)),
    ("velloran-status", True, "unknown asset state", with_(INSTALLED, assetStatus="unknown", installed=False)),
    ("velloran-status", True, "service unavailable", unavailable()),
    ("velloran-status", True, "language unsupported",
     unavailable(assetStatus="unsupported", locale="xx",
                 reason="Apple Speech does not support the selected language on this Mac.")),
    ("velloran-status", True, "assets unavailable",
     unavailable(assetStatus="unsupported", reason="Apple Speech assets are unavailable for this language.")),
    ("velloran-status", True, "system too old, empty locale",
     unavailable(assetStatus="unsupported_os", locale="", reason="Apple Speech requires macOS 26 or newer.")),
    ("velloran-status", False, "an extra key", with_(INSTALLED, language="English")),
    ("velloran-status", False, "no locale", without(INSTALLED, "locale")),
    ("velloran-status", False, "no assetStatus", without(INSTALLED, "assetStatus")),
    ("velloran-status", False, "an asset state outside the list", with_(INSTALLED, assetStatus="ready")),
    ("velloran-status", False, "a boolean written as text", with_(INSTALLED, installed="true")),
    ("velloran-status", False, "a null reason", with_(INSTALLED, reason=None)),
    ("velloran-status", False, "a reason on an installed report",
     with_(INSTALLED, reason="Apple Speech is unavailable on this Mac.")),
    ("velloran-status", False, "installed true with asset state supported", with_(INSTALLED, assetStatus="supported")),
    ("velloran-status", False, "unavailable without its reason", without(unavailable(), "reason")),
    ("velloran-status", False, "unavailable but available true", unavailable(available=True, supported=True)),
    ("velloran-status", False, "a reason text of its own",
     unavailable(assetStatus="unsupported", locale="xx", reason="No such language.")),
    ("velloran-status", False, "an array at the top", [INSTALLED]),

    # Transcriptions.
    ("velloran-transcription", True, "no segments", {"segments": [], "text": ""}),
    ("velloran-transcription", True, "one segment of one token", TRANSCRIPTION),
    ("velloran-transcription", True, "a segment without tokens", with_segment(tokens=[])),
    ("velloran-transcription", True, "a token with its leading space", with_token(text=" world")),
    ("velloran-transcription", True, "a token of white space only", with_token(text=" ")),
    ("velloran-transcription", True, "inner line break in a segment", with_segment(text="Hello\nworld")),
    ("velloran-transcription", False, "a fractional millisecond", with_segment(endMs=1480.5)),
    ("velloran-transcription", False, "a fractional token millisecond", with_token(startMs=340.25)),
    ("velloran-transcription", False, "milliseconds written as text", with_segment(startMs="320")),
    ("velloran-transcription", False, "a negative start", with_segment(startMs=-1)),
    ("velloran-transcription", False, "an empty segment text", with_segment(text="")),
    ("velloran-transcription", False, "a segment text with a trailing space", with_segment(text="Hello ")),
    ("velloran-transcription", False, "a segment text ending in a line feed", with_segment(text="Hello\n")),
    ("velloran-transcription", False, "a segment text with a leading tab", with_segment(text="\tHello")),
    ("velloran-transcription", False, "a segment text ending in a no-break space", with_segment(text="Hello\u00a0")),
    ("velloran-transcription", False, "an empty token text", with_token(text="")),
    ("velloran-transcription", False, "a token without text",
     with_(TRANSCRIPTION, segments=[with_(SEGMENT, tokens=[{"endMs": 1, "startMs": 0}])])),
    ("velloran-transcription", False, "an extra key in a token", with_token(confidence=0.9)),
    ("velloran-transcription", False, "a segment without tokens key",
     with_(TRANSCRIPTION, segments=[without(SEGMENT, "tokens")])),
    ("velloran-transcription", False, "no text", without(TRANSCRIPTION, "text")),
    ("velloran-transcription", False, "an extra key at the top", with_(TRANSCRIPTION, locale="en-US")),

    # Error documents.
    ("velloran-error", True, "unknown command", {"error": "Unknown command: foo"}),
    ("velloran-error", False, "an extra key", {"error": "Unknown command: foo", "code": 1}),
    ("velloran-error", False, "a number", {"error": 1}),
    ("velloran-error", False, "an empty object", {}),

    # Recognition requests.
    ("quistra-request", True, "a one-pixel PNG",
     {"image": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGP4DwABAQEANl9ngAAAAABJRU5ErkJggg=="}),
    ("quistra-request", True, "one padding character", {"image": "QUJDREU="}),
    ("quistra-request", False, "base64 wrapped in lines", {"image": "QUJD\nREVG"}),
    ("quistra-request", False, "base64 ending in a line feed", {"image": "QUJDREVG\n"}),
    ("quistra-request", False, "a space at the end", {"image": "QUJDREVG "}),
    ("quistra-request", False, "a data-URL header", {"image": "data:image/png;base64,QUJDREVG"}),
    ("quistra-request", False, "missing padding", {"image": "QUJDREU"}),
    ("quistra-request", False, "the URL-safe alphabet", {"image": "QUJD-_VG"}),
    ("quistra-request", False, "an empty image", {"image": ""}),
    ("quistra-request", False, "a null image", {"image": None}),
    ("quistra-request", False, "no image", {}),
    ("quistra-request", False, "a member besides image", {"image": "QUJDREVG", "format": "png"}),

    # Recognition responses.
    ("quistra-response", True, "the empty response", {"items": []}),
    ("quistra-response", True, "one item", {"items": [ITEM]}),
    ("quistra-response", True, "a box reaching below the image", with_box(y=1, height=0.2)),
    ("quistra-response", True, "a box of zero width at the right edge", with_box(x=1, width=0)),
    ("quistra-response", True, "a confidence above 1", with_item(confidence=1.25)),
    ("quistra-response", True, "a line item with inner white space", with_item(text="Total:\t42")),
    ("quistra-response", False, "a box x of 1.5", with_box(x=1.5)),
    ("quistra-response", False, "a negative y", with_box(y=-0.01)),
    ("quistra-response", False, "a width above 1", with_box(width=1.2)),
    ("quistra-response", False, "a box without height", {"items": [with_(ITEM, box=without(ITEM["box"], "height"))]}),
    ("quistra-response", False, "an extra key in a box", with_box(rotation=0)),
    ("quistra-response", False, "a confidence written as text", with_item(confidence="0.5")),
    ("quistra-response", False, "a null confidence", with_item(confidence=None)),
    ("quistra-response", False, "a confidence that is true", with_item(confidence=True)),
    ("quistra-response", False, "an extra key in an item", with_item(language="en")),
    ("quistra-response", False, "an empty text", with_item(text="")),
    ("quistra-response", False, "a text with a leading space", with_item(text=" Hello")),
    ("quistra-response", False, "a text ending in a line feed", with_item(text="Hello\n")),
    ("quistra-response", False, "a text ending in an ideographic space", with_item(text="Hello\u3000")),
    ("quistra-response", False, "null items", {"items": None}),
    ("quistra-response", False, "an extra key at the top", {"items": [], "count": 0}),
]
