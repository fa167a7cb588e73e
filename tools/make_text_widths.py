#!/usr/bin/python3
"""Writes platform/workbook/textwidths.inc: the advance widths of Arial, regular and bold (read
from Liberation Sans, its metric twin, the face LibreOffice prints Arial with), for the characters
of Latin-1, Latin Extended-A and the Romanian comma-below letters, in thousandths of the type
size. The workbook layer reckons from them how many lines a wrapped text takes.
    /usr/bin/python3 tools/make_text_widths.py
The output is the same on every run."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "platform", "workbook", "textwidths.inc")
FACES = ["/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"]
FIRST, LAST = 0x20, 0x21B


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = data[offset:offset + length]
    return out


def glyphs(cmap):
    """Character -> glyph from the Unicode subtable of format 4."""
    n = struct.unpack(">H", cmap[2:4])[0]
    for i in range(n):
        pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (pid, eid) in ((3, 1), (0, 3)) and struct.unpack(">H", cmap[off:off + 2])[0] == 4:
            t = cmap[off:]
            segs = struct.unpack(">H", t[6:8])[0] // 2
            ends = struct.unpack(">%dH" % segs, t[14:14 + 2 * segs])
            starts = struct.unpack(">%dH" % segs, t[16 + 2 * segs:16 + 4 * segs])
            deltas = struct.unpack(">%dh" % segs, t[16 + 4 * segs:16 + 6 * segs])
            ro_at = 16 + 6 * segs
            ranges = struct.unpack(">%dH" % segs, t[ro_at:ro_at + 2 * segs])
            out = {}
            for s in range(segs):
                for ch in range(starts[s], min(ends[s], 0xFFFE) + 1):
                    if ranges[s] == 0:
                        g = (ch + deltas[s]) & 0xFFFF
                    else:
                        at = ro_at + 2 * s + ranges[s] + 2 * (ch - starts[s])
                        g = struct.unpack(">H", t[at:at + 2])[0]
                        g = (g + deltas[s]) & 0xFFFF if g else 0
                    out[ch] = g
            return out
    raise SystemExit("no Unicode cmap")


def widths(path):
    t = tables(open(path, "rb").read())
    em = struct.unpack(">H", t["head"][18:20])[0]
    metrics = struct.unpack(">H", t["hhea"][34:36])[0]
    adv = [struct.unpack(">H", t["hmtx"][4 * i:4 * i + 2])[0] for i in range(metrics)]
    cmap = glyphs(t["cmap"])
    out = []
    for ch in range(FIRST, LAST + 1):
        g = cmap.get(ch, 0)
        out.append(round(adv[min(g, metrics - 1)] * 1000 / em) if g else 0)
    return out


def main(out=OUT):
    lines = ["// Written by tools/make_text_widths.py: advance widths in thousandths of the type size,",
             "// characters U+%04X to U+%04X, 0 where the face has no glyph." % (FIRST, LAST),
             "constexpr char32_t kWidthsFirst = 0x%X, kWidthsLast = 0x%X;" % (FIRST, LAST)]
    for name, path in zip(("kArialWidths", "kArialBoldWidths"), FACES):
        w = widths(path)
        lines.append("constexpr unsigned short %s[%d] = {" % (name, len(w)))
        for i in range(0, len(w), 16):
            lines.append("    " + ", ".join(str(v) for v in w[i:i + 16]) + ",")
        lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
