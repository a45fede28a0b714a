"""A strict PNG reader for Python tests: every chunk is read to IEND with its CRC checked,
IHDR must come first, nothing may follow IEND, and the image data must be one complete
zlib stream whose rows unfilter to exactly the picture.

    width, height, rgb = strict_png.decode(data)   # rgb: bytes, 3 a pixel, rows top first

Any fault raises PngError naming it.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type -> samples a pixel (palette left out)


class PngError(ValueError):
    pass


def chunks(data):
    """[(type, payload)] of a PNG file, after checking every CRC and the end."""
    if data[:8] != SIGNATURE:
        raise PngError("no PNG signature")
    found = []
    pos = 8
    while True:
        if len(data) - pos < 12:
            raise PngError("truncated chunk at %d" % pos)
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if length > 0x7FFFFFFF or len(data) - pos - 12 < length:
            raise PngError("%s: chunk longer than the file" % kind.decode("latin1"))
        payload = data[pos + 8:pos + 8 + length]
        (stored,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if stored != zlib.crc32(kind + payload):
            raise PngError("%s: CRC error" % kind.decode("latin1"))
        if not found and kind != b"IHDR":
            raise PngError("IHDR is not first")
        found.append((kind.decode("latin1"), payload))
        pos += 12 + length
        if kind == b"IEND":
            if length:
                raise PngError("IEND has data")
            if pos != len(data):
                raise PngError("%d bytes after IEND" % (len(data) - pos))
            return found


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    """(width, height, rgb) of an 8-bit, non-interlaced gray, RGB or RGBA PNG."""
    parts = chunks(data)
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", parts[0][1])
    if depth != 8 or colour not in _CHANNELS or interlace:
        raise PngError("form not read here: depth %d colour %d interlace %d"
                       % (depth, colour, interlace))
    inflater = zlib.decompressobj()
    try:
        raw = inflater.decompress(b"".join(p for k, p in parts if k == "IDAT"))
    except zlib.error as e:
        raise PngError("image data: %s" % e) from None
    if not inflater.eof or inflater.unused_data:
        raise PngError("image data is not one complete zlib stream")
    bpp = _CHANNELS[colour]
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data holds %d bytes, not %d" % (len(raw), height * (stride + 1)))
    rows = []
    prior = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
            elif kind != 0:
                raise PngError("row %d: filter %d" % (y, kind))
        rows.append(bytes(line))
        prior = line
    rgb = bytearray()
    for line in rows:
        for x in range(width):
            px = line[x * bpp:(x + 1) * bpp]
            rgb += px[:1] * 3 if bpp <= 2 else px[:3]
    return width, height, bytes(rgb)
