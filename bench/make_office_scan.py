#!/usr/bin/python3
"""Writes a scanned office batch as a feeder scanner returns it, the same on
every run: A4 pages of German letters, invoices with tables, forms and small
print, on toned paper under uneven light, with sensor noise, slight blur and
feeder skew up to 1.5 degrees; a few colour pages; near-blank pages (noise,
dust, faint bleed-through); a QR separator sheet on every 10th page (or every
SEPARATOR_EVERY-th); and on
some invoices a small QR stamp beside the printed payment code (some of them
tiny, faint or scratched). Needs Pillow, NumPy and python3-qrcode
(bench/setup installs them).

usage: make_office_scan.py OUT.pdf PAGEDIR PAGES DPI [jpeg|g4]

  jpeg  one JPEG per page (quality 75; grey, colour pages in colour)
  g4    one black-and-white CCITT G4 image per page (thresholded)

Every page image is also written to PAGEDIR (page-NNN.jpg or .tif) for the
decode floor. Prints one line of JSON: the pages and what the analysis must
find ("separators" and "stamps": page numbers, "blank": near-blank pages).
"""
import io
import json
import multiprocessing
import os
import random
import sys

import numpy as np
import qrcode
from PIL import Image, ImageDraw, ImageFilter, ImageFont, TiffImagePlugin

from make_text_pdf import write_pdf

FONTS = "/usr/share/fonts/truetype/dejavu/"
FACES = {
    "sans": "DejaVuSans.ttf", "sansb": "DejaVuSans-Bold.ttf", "serif": "DejaVuSerif.ttf",
    "serifb": "DejaVuSerif-Bold.ttf", "cond": "DejaVuSansCondensed.ttf", "mono": "DejaVuSansMono.ttf",
}

WORDS = (
    "Sehr geehrte Damen und Herren wir bedanken uns für Ihre Anfrage und übersenden Ihnen hiermit unser "
    "Angebot über die Lieferung der gewünschten Artikel Bitte prüfen Sie die Unterlagen sorgfältig Die "
    "Rechnung ist innerhalb von vierzehn Tagen ohne Abzug zahlbar Für Rückfragen steht Ihnen unsere "
    "Buchhaltung gerne zur Verfügung Geschäftsführung Übersicht Größe Prüfung Bürgschaft Rückzahlung "
    "Gebühren Lösung Änderung Straße Empfänger Mängel Qualität Bestätigung Kündigung Vertragsverhältnis "
    "Mitteilung Zuständigkeit Öffnungszeiten Außendienst Fahrzeug gemäß außerdem schließlich nämlich "
    "während höchstens künftig Auftrag Bestellung Lieferschein Kunde Betrag Datum Menge Preis Summe Steuer "
    "Versand Adresse Vertrag Termin Leistung Zahlung Konto Abteilung Mitarbeiter Unterschrift erhalten "
    "senden prüfen zahlen liefern bestätigen vereinbart beigefügt zugestellt Versicherungsnehmer "
    "Beitragsrückerstattung Nebenkostenabrechnung Mietverhältnis Heizkosten Wasserverbrauch Abschlag "
    "Gutschrift Mahnung Frist Widerspruch Bescheid Finanzamt Steuernummer Umsatzsteuer Vorsteuer Beleg"
).split()
NAMES = ["Müller", "Schäfer", "Weiß", "Köhler", "Groß", "Hoffmann", "Schröder", "Krüger", "Zimmermann"]
CITIES = ["Köln", "München", "Düsseldorf", "Nürnberg", "Lübeck", "Würzburg", "Göttingen", "Mülheim"]
ITEMS = ["Druckerpapier A4 80 g", "Toner schwarz", "Ordner breit", "Wartung Heizungsanlage", "Fahrtkosten",
         "Montage vor Ort", "Ersatzteil Pumpe", "Beratung je Stunde", "Kabelkanal 2 m", "Schreibtischlampe"]


class Page:
    """A clean page drawn at `dpi`; geometry in millimetres, type in points."""

    def __init__(self, dpi, rng, colour=False):
        self.dpi, self.rng, self.colour = dpi, rng, colour
        self.w, self.h = self.px(210), self.px(297)
        self.img = Image.new("RGB" if colour else "L", (self.w, self.h), (255, 255, 255) if colour else 255)
        self.draw = ImageDraw.Draw(self.img)
        self.fonts = {}

    def px(self, mm):
        return int(round(mm * self.dpi / 25.4))

    def font(self, face, pt):
        key = (face, pt)
        if key not in self.fonts:
            self.fonts[key] = ImageFont.truetype(FONTS + FACES[face], max(4, int(round(pt * self.dpi / 72))))
        return self.fonts[key]

    def ink(self, colour=None):
        if self.colour and colour:
            return colour
        return (0, 0, 0) if self.colour else 0

    def text(self, x, y, s, face="sans", pt=10, colour=None):
        self.draw.text((self.px(x), self.px(y)), s, font=self.font(face, pt), fill=self.ink(colour))

    def line(self, x0, y0, x1, y1, width=0.25, colour=None):
        self.draw.line((self.px(x0), self.px(y0), self.px(x1), self.px(y1)), fill=self.ink(colour),
                       width=max(1, self.px(width)))

    def rect(self, x0, y0, x1, y1, width=0.25, fill=None):
        self.draw.rectangle((self.px(x0), self.px(y0), self.px(x1), self.px(y1)), outline=self.ink(),
                            width=max(1, self.px(width)), fill=fill)

    def paragraph(self, x, y, width_mm, lines, pt=10, face="sans", leading=1.35):
        font = self.font(face, pt)
        limit = self.px(width_mm)
        step = pt * leading * 25.4 / 72
        for _ in range(lines):
            words = []
            while True:
                word = self.word()
                if font.getlength(" ".join(words + [word])) > limit:
                    break
                words.append(word)
            self.text(x, y, " ".join(words), face, pt)
            y += step
        return y

    def word(self):
        r = self.rng.random()
        if r < 0.06:
            return "%d,%02d" % (self.rng.randint(1, 9999), self.rng.randint(0, 99))
        if r < 0.09:
            return "%02d.%02d.%d" % (self.rng.randint(1, 28), self.rng.randint(1, 12), self.rng.randint(2019, 2026))
        return self.rng.choice(WORDS)

    def qr(self, content, x, y, size_mm, damage=0.0):
        code = qrcode.QRCode(border=0, error_correction=qrcode.constants.ERROR_CORRECT_M)
        code.add_data(content)
        code.make(fit=True)
        modules = code.get_matrix()
        n = len(modules)
        mod = size_mm / n
        x0, y0 = self.px(x), self.px(y)
        for r, row in enumerate(modules):
            for c, dark in enumerate(row):
                if dark:
                    self.draw.rectangle((x0 + int(c * mod * self.dpi / 25.4), y0 + int(r * mod * self.dpi / 25.4),
                                         x0 + int((c + 1) * mod * self.dpi / 25.4) - 1,
                                         y0 + int((r + 1) * mod * self.dpi / 25.4) - 1), fill=self.ink())
        if damage:  # a scratch through the data area, away from the finder patterns
            cx = x0 + self.px(size_mm) // 2
            self.draw.line((cx - self.px(size_mm * 0.3), y0 + self.px(size_mm * 0.45),
                            cx + self.px(size_mm * 0.3), y0 + self.px(size_mm * 0.6)),
                           fill=(255, 255, 255) if self.colour else 255, width=max(1, self.px(size_mm * damage)))


def letterhead(p):
    rng = p.rng
    p.text(20, 12, "%s & %s GmbH" % (rng.choice(NAMES), rng.choice(NAMES)), "sansb", rng.choice([14, 16, 18]),
           colour=(20, 60, 160))
    p.text(20, 20, "%sstraße %d · %05d %s · Tel. 0%d %d" % (rng.choice(NAMES), rng.randint(1, 99),
                                                           rng.randint(10000, 99999), rng.choice(CITIES),
                                                           rng.randint(200, 999), rng.randint(10000, 999999)),
           "cond", 7)
    p.line(20, 24, 190, 24, 0.3, colour=(20, 60, 160))
    p.text(20, 45, "Herrn %s" % rng.choice(NAMES), "sans", 10)
    p.text(20, 50, "%sweg %d" % (rng.choice(NAMES), rng.randint(1, 120)), "sans", 10)
    p.text(20, 55, "%05d %s" % (rng.randint(10000, 99999), rng.choice(CITIES)), "sans", 10)
    p.text(140, 60, "%s, %02d.%02d.2026" % (rng.choice(CITIES), rng.randint(1, 28), rng.randint(1, 12)), "sans", 10)


def letter(p):
    letterhead(p)
    p.text(20, 75, "Betreff: %s %s" % (p.rng.choice(WORDS), p.rng.choice(WORDS)), "sansb", 11)
    y = 88
    for _ in range(p.rng.randint(3, 6)):
        y = p.paragraph(20, y, 170, p.rng.randint(3, 7), pt=p.rng.choice([10, 10.5, 11]),
                        face=p.rng.choice(["sans", "serif"])) + 4
        if y > 250:
            break
    p.text(20, min(y + 6, 262), "Mit freundlichen Grüßen", "sans", 10)
    p.text(20, min(y + 20, 276), p.rng.choice(NAMES), "serif", 10)


def invoice(p, stamp=None):
    letterhead(p)
    p.text(20, 72, "Rechnung Nr. %d" % p.rng.randint(10000, 99999), "sansb", 13)
    y = 82
    cols = [20, 32, 110, 130, 160, 190]
    p.rect(20, y, 190, y + 7, 0.3)
    for x, head in zip(cols, ["Pos.", "Bezeichnung", "Menge", "Einzelpreis", "Gesamt"]):
        p.text(x + 1.5, y + 1.5, head, "sansb", 8.5)
    y += 7
    rows = p.rng.randint(6, 18)
    for r in range(rows):
        p.rect(20, y, 190, y + 6, 0.2)
        for x in cols[1:-1]:
            p.line(x, y, x, y + 6, 0.2)
        qty, price = p.rng.randint(1, 40), p.rng.randint(100, 99999) / 100
        for x, cell in zip(cols, [str(r + 1), p.rng.choice(ITEMS), str(qty), "%.2f €" % price, "%.2f €" % (qty * price)]):
            p.text(x + 1.5, y + 1.3, cell.replace(".", ","), "cond", 8.5)
        y += 6
    p.text(130, y + 4, "Summe netto", "sans", 9)
    p.text(130, y + 9, "USt. 19 %", "sans", 9)
    p.text(130, y + 14, "Gesamtbetrag", "sansb", 9.5)
    y = p.paragraph(20, y + 24, 110, 5, pt=8) + 4
    # Payment block: the GiroCode every German invoice prints, and sometimes
    # our stamp right beside it.
    giro = "BCD\n002\n1\nSCT\nCOBADEFFXXX\n%s GmbH\nDE89370400440532%06d\nEUR%d.%02d\n\n\nRechnung %d" % (
        p.rng.choice(NAMES), p.rng.randint(0, 999999), p.rng.randint(10, 9999), p.rng.randint(0, 99),
        p.rng.randint(10000, 99999))
    gy = max(y, 215)
    p.text(20, gy, "Bequem bezahlen mit GiroCode:", "sans", 8)
    p.qr(giro, 20, gy + 4, p.rng.choice([22, 25, 28]))
    if stamp:
        content, size, damage = stamp
        p.qr(content, 20 + 34, gy + 4 + p.rng.randint(0, 8), size, damage)
    p.paragraph(120, gy + 4, 70, 8, pt=6.5, face="cond")


def form(p):
    letterhead(p)
    p.text(20, 70, "Antrag auf %s" % p.rng.choice(WORDS), "sansb", 12)
    y = 80
    while y < 250:
        label = " ".join(p.word() for _ in range(p.rng.randint(1, 3)))
        p.text(20, y + 1, label + ":", "sans", 8.5)
        if p.rng.random() < 0.3:
            for k in range(p.rng.randint(2, 4)):
                p.rect(80 + k * 30, y + 1, 83 + k * 30, y + 4, 0.25)
                p.text(85 + k * 30, y + 0.8, p.rng.choice(["ja", "nein", "teilweise", "entfällt"]), "sans", 8)
        else:
            p.rect(80, y, 190, y + 6, 0.25)
            if p.rng.random() < 0.6:
                p.text(82, y + 1, " ".join(p.word() for _ in range(p.rng.randint(1, 5))), "mono", 9)
        y += p.rng.choice([8, 9, 10])
    p.paragraph(20, 258, 170, 4, pt=6, face="cond")


def small_print(p):
    p.text(20, 15, "Allgemeine Geschäftsbedingungen", "sansb", 11)
    y, col = 24, 0
    while col < 2:
        y = p.paragraph(20 + col * 88, y, 82, 6, pt=p.rng.choice([6, 6.5, 7]), face="cond", leading=1.2) + 2
        if y > 280:
            y, col = 24, col + 1


def separator(p):
    size = p.rng.choice([30, 40, 50, 60])
    p.text(60, 40, "TRENNBLATT", "sansb", 28)
    p.qr("$DEZEDUDUDI$", 105 - size / 2, 90, size)
    p.text(60, 100 + size, "Dieses Blatt trennt die Dokumente.", "sans", 11)


def scanned(clean, dpi, rng, kind):
    """The scanner's look on a clean page: skew, blur, paper tone, light, noise, dust."""
    colour = clean.mode == "RGB"
    page = clean.rotate(rng.uniform(-1.5, 1.5), resample=Image.BICUBIC,
                        fillcolor=(255, 255, 255) if colour else 255)
    page = page.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.0) * dpi / 300))
    a = np.asarray(page, dtype=np.float32) / 255.0
    ink = 1.0 - a
    h, w = a.shape[:2]
    if kind == "blank" and rng.random() < 0.7:  # the next sheet's print shows through, mirrored and faint
        bp = Page(dpi, random.Random(rng.random()))
        letter(bp)
        back = np.asarray(bp.img.transpose(Image.FLIP_LEFT_RIGHT).filter(ImageFilter.GaussianBlur(3 * dpi / 300)),
                          dtype=np.float32) / 255.0
        back = (1.0 - back) * rng.uniform(0.05, 0.12)
        ink = np.maximum(ink, back[..., None] if colour else back)
    # Uneven light: a smooth field from a coarse random grid, darker towards one edge.
    grid = np.array([[rng.uniform(0.9, 1.0) for _ in range(4)] for _ in range(6)], dtype=np.float32)
    grid *= np.linspace(1.0, rng.uniform(0.88, 0.97), 4, dtype=np.float32)[None, :]
    light = np.asarray(Image.fromarray(grid, mode="F").resize((w, h), Image.BICUBIC), dtype=np.float32)
    paper = rng.uniform(225, 245)
    dark = rng.uniform(25, 60)
    if colour:
        tone = np.array([paper, paper * 0.98, paper * 0.93], dtype=np.float32)
        out = (tone - (tone - dark) * ink) * light[..., None]
    else:
        out = (paper - (paper - dark) * ink) * light
    noise = np.random.default_rng(rng.randrange(1 << 30)).standard_normal(out.shape, dtype=np.float32)
    out += noise * rng.uniform(2, 4)
    for _ in range(rng.randint(5, 40)):  # dust
        x, y, r = rng.randrange(w), rng.randrange(h), rng.randint(1, max(1, dpi // 100))
        out[max(0, y - r):y + r, max(0, x - r):x + r] *= 0.4
    return Image.fromarray(np.clip(out, 0, 255).astype(np.uint8), mode="RGB" if colour else "L")


def plan(pages):
    """(kind, stamp) per page; stamp is (content, size mm, damage) on some invoices.
    SEPARATOR_EVERY (default 10) sets how often a separator sheet comes."""
    rng = random.Random(4711)
    every = int(os.environ.get("SEPARATOR_EVERY", "10"))
    out = []
    stamps = 0
    for n in range(1, pages + 1):
        if n % every == 0:
            out.append(("separator", None))
        elif n % 20 == 5 or n % 50 == 17:
            out.append(("blank", None))
        elif n % 10 in (3, 7) and n % 30 != 13:
            stamp = None
            if n % 20 == 3:
                stamps += 1
                size, damage = [(15, 0), (10, 0), (12, 0.04), (8, 0), (18, 0.05)][stamps % 5]
                stamp = ("PDF-Zerlino Stempel %d" % stamps, size, damage)
            out.append(("invoice", stamp))
        else:
            out.append((rng.choice(["letter", "letter", "form", "small", "letter"]), None))
    return out


def render(job):
    """One page: the PDF image object's dictionary and data, and the file for PAGEDIR."""
    n, kind, stamp, dpi, g4 = job
    rng = random.Random(n * 7919 + 17)
    colour = not g4 and kind in ("letter", "invoice") and n % 23 == 11
    p = Page(dpi, rng, colour)
    {"separator": separator, "letter": letter, "form": form, "small": small_print,
     "invoice": lambda page: invoice(page, stamp), "blank": lambda page: None}[kind](p)
    img = scanned(p.img, dpi, rng, kind)
    buf = io.BytesIO()
    if g4:
        bw = img.point(lambda v: 255 if v > 150 else 0).convert("1")
        TiffImagePlugin.STRIP_SIZE = 1 << 30  # one strip: the fax data as one block
        bw.save(buf, format="TIFF", compression="group4", dpi=(dpi, dpi))
        data = buf.getvalue()
        tif = Image.open(io.BytesIO(data))
        offsets, counts = tif.tag_v2[273], tif.tag_v2[279]
        assert len(offsets) == 1, "G4 image in more than one strip"
        stream = data[offsets[0]:offsets[0] + counts[0]]
        head = (b"/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                b"/DecodeParms << /K -1 /Columns %d /Rows %d /BlackIs1 true >>" % (bw.size * 2))
        return head, stream, data, "tif"
    img.save(buf, format="JPEG", quality=75, dpi=(dpi, dpi))
    stream = buf.getvalue()
    space = b"/DeviceRGB" if img.mode == "RGB" else b"/DeviceGray"
    head = b"/Width %d /Height %d /ColorSpace %s /BitsPerComponent 8 /Filter /DCTDecode" % (img.size + (space,))
    return head, stream, stream, "jpg"


def main():
    out, pagedir, pages, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    g4 = len(sys.argv) > 5 and sys.argv[5] == "g4"
    truth = {"pages": pages, "dpi": dpi, "separators": [], "stamps": [], "blank": []}
    jobs = []
    for n, (kind, stamp) in enumerate(plan(pages), start=1):
        jobs.append((n, kind, stamp, dpi, g4))
        if kind == "separator":
            truth["separators"].append(n)
        elif kind == "blank":
            truth["blank"].append(n)
        elif stamp:
            truth["stamps"].append(n)
    objects = [None, None]  # catalog, page tree
    kids = []
    # Pages are independent of each other (each has its own seed): drawn on
    # every core, written in order.
    with multiprocessing.Pool(os.cpu_count()) as pool:
        for n, (head, stream, data, ext) in enumerate(pool.imap(render, jobs), start=1):
            with open("%s/page-%03d.%s" % (pagedir, n, ext), "wb") as f:
                f.write(data)
            objects.append(b"<< /Type /XObject /Subtype /Image " + head + b" /Length %d >>\nstream\n" % len(stream)
                           + stream + b"\nendstream")
            draw = b"q 595.28 0 0 841.89 0 0 cm /Im0 Do Q"
            objects.append(b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream")
            objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << "
                           b"/Im0 %d 0 R >> >> /Contents %d 0 R >>" % (len(objects) - 1, len(objects)))
            kids.append(len(objects))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    write_pdf(out, objects, 1)
    print(json.dumps(truth))


if __name__ == "__main__":
    main()
