"""Turns an xwd dump of a TrueColor window into a PNG, with nothing but the standard library."""

import struct
import zlib

_HEADER_FIELDS = 25
_ZPIXMAP = 2
_LSB_FIRST = 0


def read_xwd(raw):
    """(width, height, rgb) of a 24- or 32-bit-per-pixel ZPixmap dump; rgb holds 3 bytes a
    pixel, row after row."""
    header = struct.unpack(">%dI" % _HEADER_FIELDS, raw[:4 * _HEADER_FIELDS])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _colormap_entries, ncolors) = header[:20]
    if pixmap_format != _ZPIXMAP or bits_per_pixel not in (24, 32):
        raise ValueError("only ZPixmap dumps of 24 or 32 bits a pixel are handled (format %d, "
                         "%d bits)" % (pixmap_format, bits_per_pixel))
    step = bits_per_pixel // 8
    # Where each channel's byte sits inside a pixel, from its mask and the byte order.
    offsets = []
    for mask in (red_mask, green_mask, blue_mask):
        if mask not in (0xFF, 0xFF00, 0xFF0000, 0xFF000000):
            raise ValueError("channel mask 0x%x is not one whole byte" % mask)
        significance = (mask.bit_length() - 1) // 8
        offsets.append(significance if byte_order == _LSB_FIRST else step - 1 - significance)
    pixels_at = header_size + 12 * ncolors  # each colormap entry is 12 bytes
    rgb = bytearray(width * height * 3)
    for y in range(height):
        start = pixels_at + y * bytes_per_line
        row = raw[start:start + width * step]
        if len(row) < width * step:
            raise ValueError("the dump ends inside row %d" % y)
        out = memoryview(rgb)[y * width * 3:(y + 1) * width * 3]
        for channel, offset in enumerate(offsets):
            out[channel::3] = row[offset::step]
    return width, height, bytes(rgb)


def png(width, height, rgb):
    """An 8-bit RGB PNG of the pixels."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    stride = width * 3
    rows = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def xwd_to_png(raw):
    return png(*read_xwd(raw))
