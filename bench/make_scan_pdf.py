#!/usr/bin/env python3
"""Wraps JPEG page images into a scanned-batch PDF, as a scanner writes it:
one A4 page per image, the JPEG bytes stored as they are (DCTDecode), every
page with an image object of its own. The images are used in turn, so N pages
need not have N different pictures. Byte for byte the same on every run.

usage: make_scan_pdf.py OUT.pdf PAGES IMAGE.jpg [IMAGE.jpg ...]
"""
import sys

from make_text_pdf import write_pdf


def jpeg_size(data):
    """(width, height, components) from the first SOF marker."""
    i = 2
    while i < len(data):
        if data[i] != 0xFF:
            raise ValueError("kein JPEG-Marker")
        marker = data[i + 1]
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            height = int.from_bytes(data[i + 5:i + 7], "big")
            width = int.from_bytes(data[i + 7:i + 9], "big")
            return width, height, data[i + 9]
        i += 2 + length
    raise ValueError("keine Bildgröße im JPEG")


def main():
    out, pages, images = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    jpegs = [open(p, "rb").read() for p in images]
    objects = []  # bodies of objects 1..n

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    kids = []
    for n in range(pages):
        data = jpegs[n % len(jpegs)]
        w, h, comps = jpeg_size(data)
        space = "/DeviceGray" if comps == 1 else "/DeviceRGB"
        image = add(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                    b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n"
                    % (w, h, space.encode(), len(data)) + data + b"\nendstream")
        draw = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
        content = add(b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>"
                        % (tree, image, content)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = (b"<< /Type /Pages /Count %d /Kids [" % len(kids)
                         + b" ".join(b"%d 0 R" % k for k in kids) + b"] >>")

    write_pdf(out, objects, catalog)


if __name__ == "__main__":
    main()
