#!/usr/bin/python3
"""Regenerates the OCR texts in this folder: realistic office pages (invoices,
letters, forms, the printed separator and tray sheets, first pages of the usual
document kinds) are typeset as PDF, rendered at 300 dpi by pdftoppm, made to
look scanned (turn, blur, paper tone, speckle, JPEG; the "heavy" look also a
200 dpi bilevel scan as cheap scanners and fax gateways write it), and read by
Tesseract with the settings of our engine: languages deu+eng, LSTM, automatic
page segmentation, 300 dpi. Each page's text is written to
NAME.txt; nothing else is kept.

Needs poppler-utils, tesseract-ocr-deu, tesseract-ocr-eng and Pillow
(python3-pil; bench/setup installs it). Deterministic for one Tesseract
version; a new version may read a few characters differently, which is the
point of keeping its output rather than hand-written text.

usage: make_ocr_pages.py [NAME ...]     (default: every page)
"""
import io
import os
import random
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageChops, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = {"R": "Helvetica", "B": "Helvetica-Bold", "T": "Times-Roman", "C": "Courier", "CB": "Courier-Bold"}

# A page is a list of lines: (font, size in pt, x in pt from the left or "c"
# for centred, text). Lines run from the top down; an empty text is a gap of
# the given size.


def letterhead(company, street, town):
    return [("B", 15, 56, company), ("R", 8, 56, "%s · %s" % (street, town)), ("R", 10, 56, "")]


def address(lines):
    return [("R", 10.5, 56, l) for l in lines] + [("R", 14, 56, "")]


def footer(bank, tax):
    return [("R", 30, 56, ""), ("R", 7.5, 56, bank), ("R", 7.5, 56, tax)]


def table(rows, size=9.5):
    return [("C", size, 56, r) for r in rows]


PAGES = {}

# --- separator and tray sheets as the program prints them -----------------


def separator_sheet(code, tray=None, name=None, code_size=24):
    lines = [("B", 26, "c", "PDF-Zerlino"), ("R", 14, "c", "Dokumententrennung"), ("R", 30, 56, "")]
    if tray is None:
        lines += [("R", 11, "c", "Legen Sie dieses Trennblatt zwischen zwei Dokumente in Ihren Scanner."),
                  ("R", 11, "c", "PDF-Zerlino erkennt den untenstehenden Code automatisch und teilt"),
                  ("R", 11, "c", "Ihren Scanvorgang präzise in separate PDF-Dateien auf.")]
    else:
        lines += [("B", 22, "c", "Ablage %d" % tray), ("R", 12, "c", "Eigene Bezeichnung: %s" % name),
                  ("R", 10, 56, ""), ("R", 9, "c", "Tipp: Für eine fehlerfreie Erkennung:"),
                  ("R", 9, "c", "Bitte in hoher Qualität und beidseitig (Duplex) drucken.")]
    lines += [("R", 210, 56, ""), ("R", 11, "c", "Steuercode für OCR-Erkennung:"), ("CB", code_size, "c", code)]
    return lines


PAGES["sheet_standard_light"] = ("light", separator_sheet("$DEZEDUDUDI$"))
PAGES["sheet_standard_medium"] = ("medium", separator_sheet("$DEZEDUDUDI$"))
PAGES["sheet_standard_heavy"] = ("heavy", separator_sheet("$DEZEDUDUDI$"))
PAGES["sheet_standard_small"] = ("heavy", separator_sheet("$DEZEDUDUDI$", code_size=12))
PAGES["sheet_tray2_light"] = ("light", separator_sheet("$DEZEDUDUDI$ABLAGE2$", 2, "Post"))
PAGES["sheet_tray2_heavy"] = ("heavy", separator_sheet("$DEZEDUDUDI$ABLAGE2$", 2, "Post"))
PAGES["sheet_tray1_medium"] = ("medium", separator_sheet("$DEZEDUDUDI$ABLAGE1$", 1, "Rechnungen"))
PAGES["sheet_tray10_heavy"] = ("heavy", separator_sheet("$DEZEDUDUDI$ABLAGE10$", 10, "Linn"))
PAGES["sheet_tray12_medium"] = ("medium", separator_sheet("$DEZEDUDUDI$ABLAGE12$", 12, "Steuer 2024"))
PAGES["sheet_tray12_small"] = ("heavy", separator_sheet("$DEZEDUDUDI$ABLAGE12$", 12, "Steuer 2024", code_size=12))
PAGES["sheet_standard_fax"] = ("fax", separator_sheet("$DEZEDUDUDI$"))
PAGES["sheet_tray2_fax"] = ("fax", separator_sheet("$DEZEDUDUDI$ABLAGE2$", 2, "Post"))
PAGES["sheet_tray12_fax"] = ("fax", separator_sheet("$DEZEDUDUDI$ABLAGE12$", 12, "Steuer 2024", code_size=14))
PAGES["sheet_typed_fax"] = ("fax", [("R", 40, 56, ""), ("B", 20, "c", "TRENNBLATT"),
                                    ("R", 200, 56, ""), ("R", 13, "c", "$DEZEDUDUDI$")])
# A sheet typed by hand in a word processor: the marker in plain Helvetica.
PAGES["sheet_typed_helvetica"] = ("medium", [("R", 40, 56, ""), ("B", 20, "c", "TRENNBLATT"),
                                             ("R", 200, 56, ""), ("R", 16, "c", "$DEZEDUDUDI$")])
PAGES["sheet_typed_tray3"] = ("heavy", [("R", 40, 56, ""), ("B", 20, "c", "Ablage Steuerberater"),
                                        ("R", 200, 56, ""), ("R", 14, "c", "$DEZEDUDUDI$ABLAGE3$")])

# --- ordinary pages: none of them is a separator sheet ---------------------

PAGES["page_invoice"] = ("medium", letterhead("Müller & Söhne GmbH", "Industriestraße 14", "50667 Köln") + address(
    ["Schäfer Büroservice KG", "z. Hd. Frau Dezember", "Lindenallee 3", "80331 München"]) + [
    ("B", 16, 56, "Rechnung"), ("R", 10, 56, "Rechnungsnummer: 2024-0815        Datum: 12.03.2024"),
    ("R", 10, 56, "Kundennummer: 10023        Lieferdatum: 08.03.2024"), ("R", 12, 56, "")] + table([
    "Pos  Artikel                        Menge   Einzelpreis     Gesamt",
    "1    Kopierpapier A4, 80 g/m², 500 Bl.  20     4,95 EUR     99,00 EUR",
    "2    Ordner breit, blau                 12     2,49 EUR     29,88 EUR",
    "3    Ablagekorb DIN A4, schwarz          2     7,90 EUR     15,80 EUR",
    "4    Versandpauschale                    1     5,90 EUR      5,90 EUR",
    "",
    "                                      Nettobetrag:     150,58 EUR",
    "                                      USt. 19 %:        28,61 EUR",
    "                                      Rechnungsbetrag: 179,19 EUR"]) + [
    ("R", 12, 56, ""), ("R", 10, 56, "Zahlbar innerhalb von 14 Tagen ohne Abzug auf das unten genannte Konto."),
    ("R", 10, 56, "Bitte geben Sie bei der Zahlung die Rechnungsnummer an.")] + footer(
    "Sparkasse KölnBonn · IBAN DE12 3705 0198 0012 3456 78 · BIC COLSDE33XXX",
    "Geschäftsführer: Hans Müller · Amtsgericht Köln HRB 12345 · USt-IdNr. DE123456789"))

PAGES["page_letter"] = ("light", letterhead("Hausverwaltung Lindner", "Am Stadtpark 2", "90402 Nürnberg") + address(
    ["Herrn", "Peter Sander", "Dezemberweg 5", "90403 Nürnberg"]) + [
    ("R", 10, 400, "Nürnberg, 2. Dezember 2024"), ("R", 14, 56, ""),
    ("B", 11, 56, "Nebenkostenabrechnung 2023 – Ihre Rückfrage vom 25. November"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "Sehr geehrter Herr Sander,"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "vielen Dank für Ihr Schreiben. Die Unterlagen zur Abrechnung liegen in unserer"),
    ("R", 10.5, 56, "Ablage 2 im Büro bereit; Sie können sie dienstags zwischen 9 und 12 Uhr einsehen."),
    ("R", 10.5, 56, "Die Position Hausmeisterdienst (DEZ/2023) wurde gemäß § 2 Nr. 14 BetrKV umgelegt."),
    ("R", 10.5, 56, "Eine Kopie der Rechnungen legen wir bei. Bitte heften Sie dieses Schreiben zu Ihren"),
    ("R", 10.5, 56, "Unterlagen (Ablage: Wohnung, Ordner 12)."), ("R", 10, 56, ""),
    ("R", 10.5, 56, "Mit freundlichen Grüßen"), ("R", 30, 56, ""), ("R", 10.5, 56, "Sabine Lindner"),
    ("R", 10.5, 56, "Hausverwaltung Lindner")] + footer(
    "Postbank Nürnberg · IBAN DE44 7601 0085 0987 6543 21", "Steuernummer 241/123/45678"))

PAGES["page_form"] = ("heavy", [
    ("B", 14, 56, "Antrag auf Erstattung von Reisekosten"), ("R", 9, 56, "Formular RK-3 (Stand 01/2024)"),
    ("R", 14, 56, "")] + table([
    "Name, Vorname: ______________________  Personal-Nr.: ________",
    "Abteilung:     ______________________  Kostenstelle: ________",
    "",
    "Reiseziel:     ______________________  Zweck: ______________",
    "Beginn (Datum/Uhrzeit): ____________  Ende: _______________",
    "",
    "[ ] Bahn 2. Klasse   [ ] Pkw (0,30 EUR/km)   [ ] Flug",
    "[ ] Übernachtung mit Frühstück   [ ] Tagegeld nach § 9 EStG",
    "",
    "Belege sind im Original beizufügen (Ablage S 5).",
    "Auszahlung auf das Gehaltskonto; Abschläge siehe Abs. 2.",
    "",
    "Datum, Unterschrift Antragsteller  ______________________",
    "Genehmigt (Vorgesetzte/r)          ______________________"]))

PAGES["page_us_invoice"] = ("medium", letterhead("Acme Supplies Inc.", "400 Market St", "San Francisco, CA 94105") + [
    ("B", 16, 56, "INVOICE"), ("R", 10, 56, "Invoice No. 58213      Date: Dec 2, 2024      Terms: Net 30"),
    ("R", 10, 56, "")] + table([
    "Qty  Description                         Unit price      Amount",
    "  4  USB-C docking station DE-2EDU          $89.00     $356.00",
    "  2  Label printer tape, 12 mm               $12.50      $25.00",
    "  1  Shipping (DHL Express, DE)              $45.00      $45.00",
    "",
    "                                   Subtotal:            $426.00",
    "                                   Tax:                   $0.00",
    "                                   TOTAL DUE:           $426.00"]) + [
    ("R", 10, 56, ""), ("R", 10, 56, "Please remit payment to account 0042-117 (ABA 121000248)."),
    ("R", 10, 56, "Questions? billing@acme.example · $ amounts in US dollars")])

PAGES["page_pricelist"] = ("heavy", letterhead("Schreibwaren Dezelski", "Uferstraße 9", "01067 Dresden") + [
    ("B", 13, 56, "Preisliste Dezember 2024 – Büro und Ablage"), ("R", 10, 56, "")] + table([
    "Art.-Nr.   Bezeichnung                      VE      Preis",
    "DZ-1001    Ablagefach A4, grau               1     6,90 EUR",
    "DZ-1002    Ablagefach A4, blau               1     6,90 EUR",
    "DE-2204    Hängeregister Dezimal 1-12        1    14,50 EUR",
    "SD-5510    Stehsammler DUDI, 5er             5    11,00 EUR",
    "§-3        Paragraphenreiter (Satz)          1     3,20 EUR",
    "ABL-2      Ablageschale zweistöckig          1    18,40 EUR",
    "",
    "Alle Preise zzgl. MwSt.; Lieferung frei Haus ab 50 EUR."]) + [
    ("R", 10, 56, ""), ("R", 10, 56, "Ihr Auftrag bisher: Kundennummer 88120, Rahmenvertrag gültig bis 31.12.2025.")])

PAGES["page_bank_statement"] = ("medium", [
    ("B", 13, 56, "Kontoauszug Nr. 12/2024"), ("R", 9.5, 56, "Girokonto 1234567890 · IBAN DE89 3704 0044 0532 0130 00"),
    ("R", 10, 56, "")] + table([
    "Buchung  Valuta  Vorgang                                   Betrag",
    "01.12.   01.12.  SEPA-Lastschrift Stadtwerke Abschlag Dez   -86,00",
    "02.12.   02.12.  Gutschrift Gehalt Dezember                2.450,17",
    "03.12.   03.12.  Kartenzahlung EDEKA Schäfer                -41,93",
    "05.12.   05.12.  Dauerauftrag Miete Lindner                -720,00",
    "06.12.   06.12.  Überweisung Zeitschrift $DIGITAL           -12,99",
    "",
    "Alter Kontostand 1.008,40     Neuer Kontostand 2.597,65"]))

PAGES["page_email"] = ("light", [
    ("R", 9, 56, "Von: Jana Dudek <j.dudek@beispiel-ag.de>"), ("R", 9, 56, "An: Ablage Einkauf <ablage@beispiel-ag.de>"),
    ("R", 9, 56, "Betreff: WG: Lieferung 2/12 – Zugangsdaten Portal"), ("R", 12, 56, ""),
    ("R", 10.5, 56, "Hallo zusammen,"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "anbei die Zugangsdaten für das Lieferantenportal (bitte in Ablage 12 legen):"),
    ("C", 10, 56, "Benutzer: DEZ-EINKAUF2   Kennwort: $Dud1-Ab!age$"),
    ("R", 10.5, 56, "Die Teillieferung 2 von 12 kommt am Dienstag; die Rechnung folgt separat."),
    ("R", 10, 56, ""), ("R", 10.5, 56, "Viele Grüße"), ("R", 10.5, 56, "Jana Dudek")])

PAGES["page_tray_names"] = ("medium", [
    ("B", 13, 56, "Besprechungsprotokoll Team Linn"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "Anwesend: Frau Linn, Herr Post, Frau Rechnungen-Meier (Gast)"),
    ("R", 10.5, 56, "1. Die Post wird ab Januar zentral gescannt und in die Ablagen 1 bis 12 verteilt."),
    ("R", 10.5, 56, "2. Rechnungen gehen an die Buchhaltung, Steuer 2024 an den Steuerberater."),
    ("R", 10.5, 56, "3. Das Trennblatt für Ablage 2 (Post) liegt im Drucker bereit."),
    ("R", 10.5, 56, "Nächster Termin: 14. Januar, 10 Uhr, Raum Linn.")])

# --- first pages of the usual document kinds, for smart names ---------------

PAGES["name_invoice"] = ("medium", letterhead("Elektro Brandt GmbH", "Werkstraße 7", "44135 Dortmund") + address(
    ["Zahnarztpraxis Dr. Weber", "Marktplatz 1", "44137 Dortmund"]) + [
    ("B", 16, 56, "Rechnung"), ("R", 10, 56, "Rechnung Nr. RE-2024-1187"), ("R", 10, 56, "Rechnungsdatum: 14.05.2024"),
    ("R", 10, 56, "Kundennummer: 4711"), ("R", 10, 56, "")] + table([
    "Pos  Leistung                              Menge     Betrag",
    "1    Prüfung ortsveränderlicher Geräte        38   342,00 EUR",
    "2    Anfahrt                                   1    35,00 EUR",
    "                               Gesamt brutto:     449,33 EUR"]) + footer(
    "Volksbank Dortmund · IBAN DE02 4416 0014 0123 4567 00", "USt-IdNr. DE811223344"))

PAGES["name_delivery_note"] = ("heavy", letterhead("Holz Kramer KG", "Sägewerkweg 3", "79098 Freiburg") + address(
    ["Schreinerei Vogt", "Talstraße 22", "79102 Freiburg"]) + [
    ("B", 16, 56, "Lieferschein vom 03.05.2024"), ("R", 10, 56, "Lieferschein-Nr.: LS-33817"),
    ("R", 10, 56, "Ihre Bestellung vom 29.04.2024"), ("R", 10, 56, "")] + table([
    "Pos  Artikel                           Menge   Einheit",
    "1    Buche Leimholz 27 mm, 2000x600          6   Stück",
    "2    Eiche Massivholzplatte 40 mm            2   Stück",
    "",
    "Ware erhalten: ____________   Datum: ____________"]))

PAGES["name_order_confirmation"] = ("medium", letterhead("Kessler Maschinenbau AG", "Ringstraße 40", "70173 Stuttgart") + address(
    ["Firma Otto Lenz", "Gewerbepark 5", "71032 Böblingen"]) + [
    ("B", 15, 56, "Auftragsbestätigung"), ("R", 10, 56, "Auftragsnummer A-66797 vom 21.06.2024"),
    ("R", 10, 56, "Ihre Bestellnummer 4500123987"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "Sehr geehrte Damen und Herren,"),
    ("R", 10.5, 56, "wir danken für Ihren Auftrag und bestätigen ihn zu folgenden Bedingungen:")] + table([
    "1  Drehteil Welle W-20, Stahl C45        500 Stk   7,80 EUR",
    "   Liefertermin: KW 30/2024"]))

PAGES["name_reminder"] = ("medium", letterhead("Stadtwerke Aachen", "Lombardenstraße 12", "52070 Aachen") + address(
    ["Frau Lea Hoffmann", "Pontstraße 88", "52062 Aachen"]) + [
    ("B", 15, 56, "1. Mahnung"), ("R", 10, 56, "Mahnung Nr. M-2024-0311       Datum: 02.07.2024"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "Sehr geehrte Frau Hoffmann,"),
    ("R", 10.5, 56, "unsere Rechnung vom 03.06.2024 über 128,40 EUR ist noch offen."),
    ("R", 10.5, 56, "Bitte überweisen Sie den Betrag bis zum 16.07.2024.")])

PAGES["name_credit_note"] = ("light", letterhead("Versandhaus Nordlicht", "Hafenstraße 1", "24103 Kiel") + address(
    ["Herrn Tim Berger", "Holstenstraße 9", "24103 Kiel"]) + [
    ("B", 15, 56, "Gutschrift"), ("R", 10, 56, "Gutschrift Nr. GS-2024-117   Datum: 11.04.2024"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "für Ihre Rücksendung erhalten Sie folgende Gutschrift:")] + table([
    "1  Regenjacke Gr. L, marine          1    89,95 EUR",
    "                         Gutschriftsbetrag:  89,95 EUR"]))

PAGES["name_offer"] = ("heavy", letterhead("Malerbetrieb Sommer", "Gartenweg 4", "34117 Kassel") + address(
    ["Familie Neumann", "Wilhelmshöher Allee 200", "34119 Kassel"]) + [
    ("B", 15, 56, "Angebot"), ("R", 10, 56, "Angebot Nr. 2024-112      Datum: 05.02.2024"), ("R", 10, 56, ""),
    ("R", 10.5, 56, "vielen Dank für Ihre Anfrage. Gerne bieten wir Ihnen an:")] + table([
    "1  Wohnzimmer streichen, Wände und Decke    62 m²   620,00 EUR",
    "2  Abdeckarbeiten                            1      80,00 EUR"]))

PAGES["name_contract"] = ("medium", [
    ("B", 16, "c", "Wartungsvertrag"), ("R", 10, "c", "Vertragsnummer: V-2023-889"), ("R", 14, 56, ""),
    ("R", 10.5, 56, "zwischen der Kältetechnik Roth GmbH, Kanalstraße 8, 28195 Bremen (Auftragnehmer)"),
    ("R", 10.5, 56, "und der Bäckerei Albers, Ostertorsteinweg 3, 28203 Bremen (Auftraggeber)."),
    ("R", 10, 56, ""), ("B", 11, 56, "§ 1 Gegenstand des Vertrages"),
    ("R", 10.5, 56, "Der Auftragnehmer wartet die Kühlanlagen des Auftraggebers zweimal jährlich."),
    ("B", 11, 56, "§ 2 Vergütung"), ("R", 10.5, 56, "Die Pauschale beträgt 480,00 EUR netto je Jahr.")])

PAGES["name_payslip"] = ("heavy", [
    ("B", 13, 56, "Abrechnung der Brutto/Netto-Bezüge für Mai 2024"), ("R", 10, 56, ""),
    ("R", 10, 56, "Personalnummer: 10442      Steuerklasse: 1      Eintritt: 01.09.2019"),
    ("R", 10, 56, "Frau Anna Keller, Bergstraße 17, 69115 Heidelberg"), ("R", 10, 56, "")] + table([
    "Lohnart                     Betrag",
    "Gehalt                   3.250,00 EUR",
    "Lohnsteuer                -412,33 EUR",
    "Auszahlung               2.114,90 EUR"]))

PAGES["name_letter"] = ("light", letterhead("Gemeinde Waldkirch", "Rathausplatz 1", "79183 Waldkirch") + address(
    ["Herrn Jonas Ebert", "Kirchstraße 4", "79183 Waldkirch"]) + [
    ("R", 10, 400, "Waldkirch, 18.09.2024"), ("B", 11, 56, "Ihr Auftrag bisher und die neuen Öffnungszeiten"),
    ("R", 10, 56, ""), ("R", 10.5, 56, "Sehr geehrter Herr Ebert,"),
    ("R", 10.5, 56, "ab dem 1. Oktober ist das Bürgerbüro montags bis freitags von 8 bis 12 Uhr geöffnet."),
    ("R", 10.5, 56, "Ihr Antrag wird wie besprochen bearbeitet; Sie erhalten Nachricht."),
    ("R", 10.5, 56, "Mit freundlichen Grüßen"), ("R", 10.5, 56, "Ihre Gemeindeverwaltung")])

PAGES["name_form"] = ("medium", [
    ("B", 14, 56, "Schadenmeldung Kfz-Versicherung"), ("R", 10, 56, ""),
    ("R", 10, 56, "Versicherungsnehmer: Markus Brenner     Kundennummer: 557812"),
    ("R", 10, 56, "Kennzeichen: KA-MB 204     Schadentag: 12.08.2024")] + table([
    "[x] Haftpflicht   [ ] Teilkasko   [ ] Vollkasko",
    "Schadenhergang: ______________________________"]))


# --- typesetting, rendering, scan look, OCR --------------------------------

WIDTHS = {}


def text_width(font, size, text):
    # Rough advance widths, enough for centring: Courier is monospaced at 0.6 em.
    if font.startswith("C"):
        return 0.6 * size * len(text)
    return 0.52 * size * len(text)


def pdf_for(lines):
    ops = []
    y = 800.0
    for font, size, x, text in lines:
        y -= size * 1.35
        if not text:
            continue
        if x == "c":
            x = (595 - text_width(font, size, text)) / 2
        esc = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append("BT /%s %.1f Tf %.1f %.1f Td (%s) Tj ET" % (font, size, x, y, esc))
    data = zlib.compress("\n".join(ops).encode("cp1252"), 6)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"]
    fonts = b" ".join(b"/%s %d 0 R" % (k.encode(), 5 + i) for i, k in enumerate(FONTS))
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << %s >> >> "
                   b"/Contents 4 0 R >>" % fonts)
    objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    for base in FONTS.values():
        objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % base.encode())
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


LOOKS = {  # turn (degrees), blur radius, speckle threshold, JPEG quality, bilevel at 200 dpi
    "light": (0.4, 0.7, 240, 75, False),
    "medium": (1.0, 1.0, 230, 60, False),
    "heavy": (1.6, 1.3, 220, 50, True),
    "fax": (2.2, 1.8, 215, 40, True),
}


def scan_look(png, look, seed):
    turn, blur, speckle, quality, bilevel = LOOKS[look]
    rng = random.Random(seed)
    page = Image.open(io.BytesIO(png)).convert("L")
    page = page.rotate(rng.choice((-1, 1)) * turn, resample=Image.BICUBIC, fillcolor=255)
    page = page.filter(ImageFilter.GaussianBlur(blur))
    page = page.point(lambda v: int(v * 0.86) + 18)
    noise = Image.frombytes("L", page.size, rng.randbytes(page.size[0] * page.size[1]))
    page = ImageChops.subtract(page, noise.point(lambda v: max(0, v - speckle)))
    if bilevel:
        w, h = page.size
        page = page.resize((w * 2 // 3, h * 2 // 3), Image.BILINEAR).point(lambda v: 255 if v > 150 else 0)
        page = page.resize((w, h), Image.NEAREST)
    out = io.BytesIO()
    page.save(out, "JPEG", quality=quality)
    return out.getvalue()


def ocr(jpeg, folder):
    path = os.path.join(folder, "page.jpg")
    with open(path, "wb") as f:
        f.write(jpeg)
    return subprocess.run(["tesseract", path, "stdout", "-l", "deu+eng", "--oem", "1", "--psm", "3", "--dpi", "300"],
                          check=True, capture_output=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout


def main():
    names = sys.argv[1:] or sorted(PAGES)
    with tempfile.TemporaryDirectory() as folder:
        for seed, name in enumerate(sorted(PAGES), start=1):
            if name not in names:
                continue
            look, lines = PAGES[name]
            pdf = os.path.join(folder, "page.pdf")
            with open(pdf, "wb") as f:
                f.write(pdf_for(lines))
            png = subprocess.run(["pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", pdf],
                                 check=True, capture_output=True).stdout
            text = ocr(scan_look(png, look, seed), folder)
            with open(os.path.join(HERE, name + ".txt"), "wb") as f:
                f.write(text)
            print(name, len(text))


if __name__ == "__main__":
    main()
