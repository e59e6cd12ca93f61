#!/usr/bin/python3
"""Turns Debian's Comic Neue (CFF outlines in OpenType) into the TrueType files the page
loads: comic-neue-400.ttf and comic-neue-700.ttf in the folder given.

Curves are converted from cubic to quadratic with cu2qu; the output does not depend on the
time it was made, so the same sources give the same bytes."""
import sys
from pathlib import Path

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

SOURCE = Path('/usr/share/fonts/opentype/comic-neue')
WEIGHTS = {400: 'ComicNeue-Regular.otf', 700: 'ComicNeue-Bold.otf'}
MAX_ERROR = 1.0  # font units, out of 1000 per em


def to_truetype(source: Path, target: Path) -> None:
    font = TTFont(str(source), recalcTimestamp=False)
    if 'CFF ' not in font:
        raise SystemExit(f'{source} has no CFF outlines')
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable('glyf')
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font['glyf'] = glyf
    font['loca'] = newTable('loca')
    del font['CFF ']
    if 'VORG' in font:
        del font['VORG']
    font.sfntVersion = '\x00\x01\x00\x00'
    font['head'].glyphDataFormat = 0
    maxp = font['maxp']
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = 0
    maxp.maxSizeOfInstructions = 0
    maxp.maxComponentElements = max(
        (len(g.components) for g in glyf.glyphs.values() if hasattr(g, 'components')), default=0)
    post = font['post']
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    target.parent.mkdir(parents=True, exist_ok=True)
    font.save(str(target))


def main() -> None:
    if len(sys.argv) != 2:
        raise SystemExit('usage: make-fonts.py OUTPUT_FOLDER')
    out = Path(sys.argv[1])
    for weight, name in WEIGHTS.items():
        to_truetype(SOURCE / name, out / f'comic-neue-{weight}.ttf')


if __name__ == '__main__':
    main()
