#!/usr/bin/python3
"""Makes resources/web/fonts.css: the typefaces of the big time, cut down to the characters a time
text can hold and carried inside the served page, so a browser draws the time exactly as the
display window does and fetches nothing from elsewhere.

Run it after changing a font in resources/fonts/ or the characters below; the result is committed,
so building needs no font tools. Needs Debian's fonttools package (python3-fonttools).
Usage: scripts/web_fonts.py
"""
import base64
import io
import pathlib

from fontTools import subset
from fontTools.ttLib import TTFont

here = pathlib.Path(__file__).resolve().parent.parent
fonts = here / "resources" / "fonts"
output = here / "resources" / "web" / "fonts.css"

# Digits, the separators and signs of lengths and over time, "min" and "h", the hours' AM/PM markers
# of the clock in the locales Velmora is tried in (en_US, de_DE, ja_JP) and the spaces ICU puts
# before them (U+202F, the narrow no-break space, among them). Glyphs a font lacks are left out and
# the browser takes them from the next family in the list, as the window does.
characters = "0123456789:+-\u2212\u2026.,' minhAMPapm\u00a0\u2009\u202f\u5348\u524d\u5f8c"

# (file, family name in the page, whether the font's own names must change). Comfortaa's licence
# reserves its name for the original, so the cut-down copy is named otherwise.
faces = [
    ("Comfortaa-Bold.ttf", "Velmora Rounded", True),
    ("DejaVuSans-Bold.ttf", "Velmora Sans", False),
    ("DejaVuSansMono-Bold.ttf", "Velmora Mono", False),
    ("DejaVuSerif-Bold.ttf", "Velmora Serif", False),
]


def equal_digits(font):
    """Puts every digit in the middle of a cell as wide as the widest digit, as the window draws the
    time, so the time keeps its width while its digits change (Comfortaa has no tabular figures)."""
    cmap = font.getBestCmap()
    metrics = font["hmtx"]
    glyphs = font["glyf"]
    names = [cmap[ord(c)] for c in "0123456789"]
    cell = max(metrics[name][0] for name in names)
    for name in names:
        advance, lsb = metrics[name]
        shift = round((cell - advance) / 2)
        glyph = glyphs[name]
        if glyph.isComposite():
            for component in glyph.components:
                component.x += shift
        elif glyph.numberOfContours > 0:
            glyph.coordinates.translate((shift, 0))
        glyph.recalcBounds(glyphs)
        metrics[name] = (cell, lsb + shift)


def cut(path, family, rename):
    font = TTFont(path)
    options = subset.Options()
    options.flavor = "woff"
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=characters)
    subsetter.subset(font)
    equal_digits(font)
    if rename:
        names = font["name"]
        for record in names.names:
            if record.nameID in (1, 16, 21):
                names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
            elif record.nameID in (3, 4, 18):
                names.setName(family + " Bold", record.nameID, record.platformID, record.platEncID, record.langID)
            elif record.nameID == 6:
                names.setName(family.replace(" ", "") + "-Bold", record.nameID, record.platformID,
                              record.platEncID, record.langID)
        left = [r.nameID for r in names.names if "Comfortaa" in r.toUnicode() and r.nameID not in (0, 13)]
        assert not left, f"name records still carrying the reserved name: {left}"
    data = io.BytesIO()
    font.flavor = "woff"
    font.save(data)
    return data.getvalue()


def main():
    parts = [
        "/* The typefaces of the big time, cut down to the characters a time can hold. Made by\n"
        "   scripts/web_fonts.py from resources/fonts/: \"Velmora Rounded\" is Comfortaa Bold\n"
        "   (Copyright 2011 The Comfortaa Project Authors, SIL Open Font License 1.1, renamed as that\n"
        "   licence asks of changed copies; resources/fonts/Comfortaa-OFL.txt); \"Velmora Sans\",\n"
        "   \"Velmora Mono\" and \"Velmora Serif\" are DejaVu Sans Bold, Sans Mono Bold and Serif Bold\n"
        "   (Copyright (c) 2003 by Bitstream, Inc., DejaVu changes in the public domain; the Bitstream\n"
        "   Vera licence in resources/fonts/DejaVu-LICENSE.txt). */\n"
    ]
    for file, family, rename in faces:
        data = base64.b64encode(cut(fonts / file, family, rename)).decode("ascii")
        parts.append(
            f'@font-face {{ font-family: "{family}"; font-weight: 700; font-style: normal; font-display: block;\n'
            f'  src: url(data:font/woff;base64,{data}) format("woff"); }}\n'
        )
    output.write_text("".join(parts))


if __name__ == "__main__":
    main()
