#!/usr/bin/env python3
"""Writes a born-digital PDF of German business prose for the OCR benchmark,
and beside it the text it shows (the ground truth), byte for byte the same on
every run: N A4 pages of 11 pt Helvetica, umlauts and sharp s included.

usage: make_german_pdf.py OUT.pdf OUT.txt PAGES
"""
import sys
import zlib

from make_text_pdf import write_pdf

WORDS = (
    "Sehr geehrte Damen und Herren wir bedanken uns für Ihre Anfrage vom und übersenden Ihnen "
    "hiermit unser Angebot über die Lieferung der gewünschten Artikel Bitte prüfen Sie die "
    "Unterlagen sorgfältig Die Rechnung ist innerhalb von vierzehn Tagen ohne Abzug zahlbar "
    "Für Rückfragen steht Ihnen unsere Buchhaltung gerne zur Verfügung Mit freundlichen Grüßen "
    "Geschäftsführung Übersicht Größe Prüfung Bürgschaft Rückzahlung Gebühren Lösung Änderung "
    "Straße Empfänger Mängel Qualität Bestätigung Kündigung Vertragsverhältnis Mitteilung "
    "Zuständigkeit Öffnungszeiten Außendienst Fahrzeug Müller Schäfer Köln München Düsseldorf "
    "Nürnberg Lübeck gemäß außerdem schließlich nämlich über während höchstens künftig "
    "Auftrag Bestellung Lieferschein Kunde Betrag Datum Menge Preis Summe Steuer Versand "
    "Adresse Vertrag Termin Leistung Zahlung Konto Abteilung Mitarbeiter Unterschrift "
    "erhalten senden prüfen zahlen liefern bestätigen vereinbart beigefügt zugestellt"
).split()
NUMBERS = ["2024", "17,50", "1.250,00", "12.03.2024", "4711", "30", "19", "08:15", "Nr. 582", "3.200"]

LINES_PER_PAGE = 44
CHARS_PER_LINE = 78


def page_lines(number):
    seed = number * 104729
    lines = []
    for _ in range(LINES_PER_PAGE):
        words = []
        while True:
            seed = (seed * 1103515245 + 12345) % 2147483648
            word = NUMBERS[seed % len(NUMBERS)] if seed % 11 == 0 else WORDS[seed % len(WORDS)]
            if len(" ".join(words + [word])) > CHARS_PER_LINE:
                break
            words.append(word)
        lines.append(" ".join(words))
    return lines


def content_stream(lines):
    ops = ["BT", "/F1 11 Tf", "16.5 TL", "62 790 Td"]
    for line in lines:
        escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append("(%s) '" % escaped)
    ops.append("ET")
    return zlib.compress("\n".join(ops).encode("cp1252"), 6)


def main():
    out, truth, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    objects = []

    def reserve():
        objects.append(None)
        return len(objects)

    catalog, pages, font = reserve(), reserve(), reserve()
    objects[font - 1] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    kids = []
    text = []
    for number in range(1, count + 1):
        lines = page_lines(number)
        text.extend(lines)
        data = content_stream(lines)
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
    with open(truth, "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
