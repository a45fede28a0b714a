"""strict_png against files that Python's zlib and struct make: a good file reads back to
its pixels, every damage is refused."""

import struct
import unittest
import zlib

import strict_png


def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(
        ">I", zlib.crc32(kind + payload))


def png(width=3, height=2, end=None):
    rows = b"".join(b"\x01" + bytes([10, 20, 30]) * width for _ in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    iend = chunk(b"IEND", b"") if end is None else end
    return strict_png.SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + iend


class StrictPngTest(unittest.TestCase):
    def test_good_file_reads_back(self):
        width, height, rgb = strict_png.decode(png())
        # Filter 1 (Sub) adds each pixel to the one on its left.
        self.assertEqual((width, height), (3, 2))
        self.assertEqual(rgb[:9], bytes([10, 20, 30, 20, 40, 60, 30, 60, 90]))

    def test_damage_is_refused(self):
        good = png()
        cases = [
            ("IEND checksum 0", png(end=b"\0\0\0\0IEND\0\0\0\0"), "IEND: CRC error"),
            ("byte after IEND", good + b"\0", "1 bytes after IEND"),
            ("no IEND", good[:-12], "truncated chunk"),
            ("IDAT checksum", good[:40] + bytes([good[40] ^ 1]) + good[41:], "CRC error"),
            ("no signature", b"x" + good[1:], "no PNG signature"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                with self.assertRaises(strict_png.PngError) as caught:
                    strict_png.decode(data)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main(verbosity=2)
