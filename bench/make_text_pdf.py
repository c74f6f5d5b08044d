#!/usr/bin/env python3
"""Writes a born-digital text PDF for the benchmarks, byte for byte the same on
every run: N A4 pages of 40 lines of Helvetica text each, and the separator
marker $DEZEDUDUDI$ alone on every 10th page. With --numbered there is no
marker: the pages are documents of 1 to 4 pages, each page ending in its
running number "Seite k von n" (the document count goes to standard output).

usage: make_text_pdf.py OUT.pdf PAGES [--numbered]
"""
import sys
import zlib

WORDS = ("Rechnung Lieferschein Auftrag Kunde Betrag Datum Menge Preis Summe Artikel "
         "Bestellung Zahlung Konto Steuer Versand Adresse Vertrag Angebot Termin Leistung").split()


def page_text(number, numbered=None):
    if numbered is None and number % 10 == 0:
        return ["$DEZEDUDUDI$"]
    lines = []
    seed = number * 7919
    for line in range(40):
        words = []
        for k in range(12):
            seed = (seed * 1103515245 + 12345) % 2147483648
            words.append(WORDS[seed % len(WORDS)])
        lines.append("%d.%d %s" % (number, line + 1, " ".join(words)))
    if numbered is not None:
        lines += ["", "Seite %d von %d" % numbered]
    return lines


def numbering(count):
    """(k, n) of each page: documents of 1 to 4 pages, lengths in a fixed cycle."""
    out, lengths, i = [], (3, 1, 4, 2, 2, 1, 3), 0
    while len(out) < count:
        n = lengths[i % len(lengths)]
        i += 1
        out += [(k, n) for k in range(1, n + 1)]
    return out[:count], i


def write_pdf(out, objects, catalog):
    """Writes object bodies (object number = index + 1) with header, xref and trailer."""
    body = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(out, "wb") as f:
        f.write(body)


def content_stream(lines):
    ops = ["BT", "/F1 10 Tf", "12 TL", "56 790 Td"]
    for line in lines:
        escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append("(%s) '" % escaped)
    ops.append("ET")
    return zlib.compress("\n".join(ops).encode("latin-1"), 6)


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    numbered = "--numbered" in sys.argv[3:]
    numbers, documents = numbering(count) if numbered else ([None] * count, 0)
    objects = []  # bodies; object number = index + 1

    def reserve():
        objects.append(None)
        return len(objects)

    catalog, pages, font = reserve(), reserve(), reserve()
    objects[font - 1] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    kids = []
    for number in range(1, count + 1):
        data = content_stream(page_text(number, numbers[number - 1]))
        stream = reserve()
        objects[stream - 1] = (b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data)) + data + b"\nendstream"
        page = reserve()
        objects[page - 1] = (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                             b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (pages, font, stream))
        kids.append(page)
    objects[pages - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages

    write_pdf(out, objects, catalog)
    if numbered:
        print(documents)


if __name__ == "__main__":
    main()
