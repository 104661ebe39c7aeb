"""Pictures of the demo backend's catalogue, drawn here as PNGs: a square
of a colour of its own per picture, lighter towards the bottom, with the
picture's label in white capitals of a small pixel font, as a category
or playlist cover carries its name. Pure Python (zlib only); each picture
is made once per size and kept."""
import functools
import hashlib
import struct
import zlib

# 5x7 glyphs, one string of five bits per row.
GLYPHS = {
    "A": ("01110", "10001", "10001", "11111", "10001", "10001", "10001"),
    "B": ("11110", "10001", "10001", "11110", "10001", "10001", "11110"),
    "C": ("01110", "10001", "10000", "10000", "10000", "10001", "01110"),
    "D": ("11110", "10001", "10001", "10001", "10001", "10001", "11110"),
    "E": ("11111", "10000", "10000", "11110", "10000", "10000", "11111"),
    "F": ("11111", "10000", "10000", "11110", "10000", "10000", "10000"),
    "G": ("01110", "10001", "10000", "10111", "10001", "10001", "01111"),
    "H": ("10001", "10001", "10001", "11111", "10001", "10001", "10001"),
    "I": ("01110", "00100", "00100", "00100", "00100", "00100", "01110"),
    "J": ("00111", "00010", "00010", "00010", "00010", "10010", "01100"),
    "K": ("10001", "10010", "10100", "11000", "10100", "10010", "10001"),
    "L": ("10000", "10000", "10000", "10000", "10000", "10000", "11111"),
    "M": ("10001", "11011", "10101", "10101", "10001", "10001", "10001"),
    "N": ("10001", "10001", "11001", "10101", "10011", "10001", "10001"),
    "O": ("01110", "10001", "10001", "10001", "10001", "10001", "01110"),
    "P": ("11110", "10001", "10001", "11110", "10000", "10000", "10000"),
    "Q": ("01110", "10001", "10001", "10001", "10101", "10010", "01101"),
    "R": ("11110", "10001", "10001", "11110", "10100", "10010", "10001"),
    "S": ("01111", "10000", "10000", "01110", "00001", "00001", "11110"),
    "T": ("11111", "00100", "00100", "00100", "00100", "00100", "00100"),
    "U": ("10001", "10001", "10001", "10001", "10001", "10001", "01110"),
    "V": ("10001", "10001", "10001", "10001", "10001", "01010", "00100"),
    "W": ("10001", "10001", "10001", "10101", "10101", "10101", "01010"),
    "X": ("10001", "10001", "01010", "00100", "01010", "10001", "10001"),
    "Y": ("10001", "10001", "01010", "00100", "00100", "00100", "00100"),
    "Z": ("11111", "00001", "00010", "00100", "01000", "10000", "11111"),
    "0": ("01110", "10001", "10011", "10101", "11001", "10001", "01110"),
    "1": ("00100", "01100", "00100", "00100", "00100", "00100", "01110"),
    "2": ("01110", "10001", "00001", "00010", "00100", "01000", "11111"),
    "3": ("11111", "00010", "00100", "00010", "00001", "10001", "01110"),
    "4": ("00010", "00110", "01010", "10010", "11111", "00010", "00010"),
    "5": ("11111", "10000", "11110", "00001", "00001", "10001", "01110"),
    "6": ("00110", "01000", "10000", "11110", "10001", "10001", "01110"),
    "7": ("11111", "00001", "00010", "00100", "01000", "01000", "01000"),
    "8": ("01110", "10001", "10001", "01110", "10001", "10001", "01110"),
    "9": ("01110", "10001", "10001", "01111", "00001", "00010", "01100"),
    "&": ("01100", "10010", "10100", "01000", "10101", "10010", "01101"),
    "-": ("00000", "00000", "00000", "11111", "00000", "00000", "00000"),
    "'": ("00100", "00100", "01000", "00000", "00000", "00000", "00000"),
    ".": ("00000", "00000", "00000", "00000", "00000", "01100", "01100"),
    " ": ("00000",) * 7,
}
UNKNOWN = ("11111", "10001", "10001", "10001", "10001", "10001", "11111")

# Grounds dark enough that white capitals read on them.
PALETTE = [(196, 58, 49), (38, 112, 189), (46, 139, 87), (142, 68, 173), (211, 110, 22), (22, 128, 135),
           (176, 46, 110), (90, 96, 190)]


def _lines(label, per_line):
    """The label's words in lines of at most per_line glyphs (a longer word
    keeps a line of its own)."""
    lines = []
    for word in label.upper().split():
        if lines and len(lines[-1]) + 1 + len(word) <= per_line:
            lines[-1] += " " + word
        else:
            lines.append(word)
    return lines or [""]


def _png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


@functools.lru_cache(maxsize=256)
def picture(key, label, size):
    """The PNG (bytes) of a size x size picture for key (which picks its
    colour) with label written across its middle."""
    size = max(8, min(size, 640))
    colour = PALETTE[hashlib.sha256(key.encode()).digest()[0] % len(PALETTE)]
    # The text fits the middle 70% of the width: at least two lines of
    # eight capitals.
    per_line = 8
    scale = max(1, int(size * 0.7) // (per_line * 6))
    lines = _lines(label, per_line)
    glyph_h = 7 * scale
    gap = 3 * scale
    block_h = len(lines) * glyph_h + (len(lines) - 1) * gap
    top = (size - block_h) // 2
    rows = []
    for y in range(size):
        shade = 1.0 + 0.35 * y / size
        ground = bytes(min(255, int(c * shade)) for c in colour)
        row = bytearray(ground * size)
        i, inner = divmod(y - top, glyph_h + gap)
        if 0 <= y - top < block_h and 0 <= i < len(lines) and inner < glyph_h:
            text = lines[i]
            left = (size - (len(text) * 6 - 1) * scale) // 2
            glyph_row = inner // scale
            for n, ch in enumerate(text):
                bits = GLYPHS.get(ch, UNKNOWN)[glyph_row]
                for b, bit in enumerate(bits):
                    if bit == "1":
                        x = left + (n * 6 + b) * scale
                        if 0 <= x and x + scale <= size:
                            row[x * 3:(x + scale) * 3] = b"\xff" * (3 * scale)
        rows.append(row)
    return _png(size, rows)
