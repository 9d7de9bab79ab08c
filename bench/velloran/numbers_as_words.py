"""Numbers written in digits read out as the words they stand for, the inverse of the way
Velloran writes them ("25%" twenty five percent, "10:30" ten thirty, "$20" twenty dollars,
"2.1" two point one, "1999" nineteen ninety nine, "3,200" three thousand two hundred, "21st"
twenty first), so that a transcript in digits and a reference in words (or the other way
round) are compared word for word. Used by written.py, wer.py and voices.py.
"""
import re

UNITS = "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen " \
        "seventeen eighteen nineteen".split()
TENS = "_ _ twenty thirty forty fifty sixty seventy eighty ninety".split()
ORDINALS = {"one": "first", "two": "second", "three": "third", "five": "fifth", "eight": "eighth", "nine": "ninth",
            "twelve": "twelfth"}


def cardinal(n):
    if n < 20:
        return UNITS[n]
    if n < 100:
        return TENS[n // 10] + ("" if n % 10 == 0 else " " + UNITS[n % 10])
    for scale, name in ((10 ** 9, "billion"), (10 ** 6, "million"), (1000, "thousand"), (100, "hundred")):
        if n >= scale:
            rest = n % scale
            return cardinal(n // scale) + " " + name + ("" if rest == 0 else " " + cardinal(rest))
    raise ValueError(n)


def pair_half(n):
    return "oh " + UNITS[n] if n < 10 else cardinal(n)


def year_or_cardinal(digits):
    """A number written without a comma: four digits a writer uses for a year are read as
    one ("1999" nineteen ninety nine, "2005" two thousand five, "1500" fifteen hundred)."""
    n = int(digits)
    if len(digits) == 4 and 1100 <= n <= 2099:
        if 2000 <= n <= 2009:
            return cardinal(n)
        if n % 100 == 0:
            return cardinal(n // 100) + " hundred"
        return cardinal(n // 100) + " " + pair_half(n % 100)
    return cardinal(n)


def ordinal(n):
    words = cardinal(n).split()
    last = words[-1]
    if last in ORDINALS:
        words[-1] = ORDINALS[last]
    elif last.endswith("y"):
        words[-1] = last[:-1] + "ieth"
    else:
        words[-1] = last + "th"
    return " ".join(words)


def number_words(text):
    """Every number written in digits read out as the words it stands for."""
    def decimal(m):
        whole, *parts = m.group(0).split(".")
        return " point ".join([year_or_cardinal(whole.replace(",", ""))] + [" ".join(UNITS[int(d)] for d in p)
                                                                            for p in parts])
    text = re.sub(r"\$(\d[\d,]*(?:\.\d+)*)", lambda m: number_words(m.group(1)) +
                  (" dollar" if m.group(1) == "1" else " dollars"), text)
    text = re.sub(r"\b(\d{1,2}):(\d\d)\b", lambda m: cardinal(int(m.group(1))) + " " + pair_half(int(m.group(2))), text)
    text = re.sub(r"(\d[\d,]*(?:\.\d+)*)%", lambda m: number_words(m.group(1)) + " percent", text)
    text = re.sub(r"\b(\d+)(st|nd|rd|th)\b", lambda m: ordinal(int(m.group(1))), text)
    text = re.sub(r"\b(\d\d)(\d)0s\b", lambda m: cardinal(int(m.group(1))) + " " + TENS[int(m.group(2))][:-1] + "ies",
                  text)
    text = re.sub(r"\d[\d,]*\.\d+(?:\.\d+)*", decimal, text)
    text = re.sub(r"\d{1,3}(?:,\d{3})+", lambda m: cardinal(int(m.group(0).replace(",", ""))), text)
    text = re.sub(r"\d+", lambda m: year_or_cardinal(m.group(0)), text)
    return text
