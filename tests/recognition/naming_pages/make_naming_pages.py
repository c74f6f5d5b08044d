#!/usr/bin/python3
"""Regenerates the first pages in this folder that smart names are measured on:
invoices whose customer-number block stands before the headline, reminders that
cite earlier invoices, delivery notes, credit notes, offers, orders, order
confirmations, contracts, payslips, receipts and letters without a number.

Each page is typeset twice from one description:
  NAME.pdf  the page as a PDF with native text (fonts and sizes as described),
  NAME.tsv  what Tesseract reads from a scan of it: the page rendered at 300 dpi,
            stamped ("EINGEGANGEN" and a date, as a mail room does), turned a
            little, blurred, toned, speckled and saved as JPEG (the "heavy" look
            also bilevel at 200 dpi), read with the settings of our engine
            (deu+eng, LSTM, automatic page segmentation, 300 dpi) as TSV, so the
            word boxes come along with the text.
cases.tsv lists every page with the name a clerk would give it (empty: the
document has no number and keeps its part name).

Needs poppler-utils, tesseract-ocr-deu, tesseract-ocr-eng and Pillow
(python3-pil; bench/setup installs it). Deterministic for one Tesseract version.

usage: make_naming_pages.py [NAME ...]     (default: every page)
"""
import io
import os
import random
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = {"R": "Helvetica", "B": "Helvetica-Bold", "T": "Times-Roman", "C": "Courier", "CB": "Courier-Bold"}
STAMP_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# A page is a list of lines (font, size in pt, x in pt or "c" for centred,
# text); a line with a fifth element True stays on the baseline of the line
# before it (a block at the right beside the address). An empty text is a gap.


def L(size, x, text, font="R", same=False):
    return (font, size, x, text, same)


def letterhead(company, street, town):
    return [L(15, 56, company, "B"), L(8, 56, "%s · %s" % (street, town)), L(10, 56, "")]


def address_with_block(addr, block):
    """The address at the left and an information block at the right on the same lines:
    in reading order the block's lines come between the address lines."""
    lines = []
    for i in range(max(len(addr), len(block))):
        lines.append(L(10.5, 56, addr[i] if i < len(addr) else ""))
        if i < len(block):
            lines.append(L(9, 360, block[i], same=True))
    return lines + [L(14, 56, "")]


def address(addr):
    return [L(10.5, 56, a) for a in addr] + [L(14, 56, "")]


def body(*sentences):
    return [L(10.5, 56, s) for s in sentences]


def table(rows, size=9.5):
    return [L(size, 56, r, "C") for r in rows]


def footer(*lines):
    return [L(30, 56, "")] + [L(7.5, 56, l) for l in lines]


def headline(text, size=16, x=56):
    return [L(size, x, text, "B"), L(6, 56, "")]


ITEMS = table([
    "Pos  Artikel / Leistung                   Menge   Einzelpreis     Gesamt",
    "1    Kopierpapier A4, 80 g/m², 500 Bl.       20      4,95 EUR   99,00 EUR",
    "2    Toner schwarz TN-2420                    2     58,90 EUR  117,80 EUR",
    "3    Versandpauschale                         1      5,90 EUR    5,90 EUR",
    "",
    "                                   Nettobetrag:           222,70 EUR",
    "                                   USt. 19 %:              42,31 EUR",
    "                                   Gesamtbetrag:          265,01 EUR"])

PAGES = {}  # name -> (look, lines, expected name)

# --- invoices -----------------------------------------------------------------
# Five invoices to one customer: the customer number in the block at the
# right comes before the headline in reading order.
for i, (number, date) in enumerate([("2024-0815", "12.03.2024"), ("2024-0841", "26.03.2024"),
                                     ("2024-0902", "09.04.2024"), ("2024-0977", "23.04.2024"),
                                     ("2024-1013", "07.05.2024")]):
    PAGES["invoice_kramer_%d" % (i + 1)] = (["medium", "heavy", "light", "fax", "medium"][i], letterhead(
        "Bürobedarf Kramer GmbH", "Hansaring 61", "50670 Köln") + address_with_block(
        ["Schäfer Büroservice KG", "z. Hd. Frau Dorn", "Lindenallee 3", "80331 München"],
        ["Kundennummer: K-88846", "Datum: " + date, "Ihr Ansprechpartner: Herr Lenz", "Telefon: 0221 55 40 12"]) +
        headline("Rechnung Nr. " + number) + body("Sehr geehrte Damen und Herren,",
        "wir berechnen Ihnen für unsere Lieferung vom " + date + ":") + ITEMS + body(
        "", "Zahlbar innerhalb von 14 Tagen ohne Abzug.") + footer(
        "Sparkasse KölnBonn · IBAN DE12 3705 0198 0012 3456 78 · BIC COLSDE33XXX",
        "Geschäftsführer: Peter Kramer · Amtsgericht Köln HRB 40112 · USt-IdNr. DE811234567"),
        "Rechnung_" + number)

PAGES["invoice_number_below"] = ("medium", letterhead("Müller & Söhne GmbH", "Industriestraße 14", "50667 Köln") + address(
    ["Gärtnerei Blum", "Am Anger 2", "53111 Bonn"]) + headline("Rechnung", 18) + [
    L(10, 56, "Kundennummer: 10023"), L(10, 56, "Rechnungsnummer: 24-5521"), L(10, 56, "Rechnungsdatum: 14.05.2024"),
    L(10, 56, "")] + ITEMS + body("", "Bitte geben Sie bei der Zahlung die Rechnungsnummer an.") + footer(
    "Volksbank Köln · IBAN DE44 3706 0193 0034 5678 90", "USt-IdNr. DE123456789"), "Rechnung_24-5521")

PAGES["invoice_columns"] = ("heavy", letterhead("Elektro Brandt GmbH", "Werkstraße 7", "44135 Dortmund") + address(
    ["Hausverwaltung Lindner", "Am Stadtpark 2", "90402 Nürnberg"]) + headline("RECHNUNG", 20) + table([
    "Rechnungs-Nr.   Datum        Kunden-Nr.   Seite",
    "RE-2024-1187    14.05.2024   30417        1"], 10) + [L(10, 56, "")] + ITEMS + footer(
    "Volksbank Dortmund · IBAN DE02 4416 0014 0123 4567 00", "USt-IdNr. DE811223344"), "Rechnung_RE-2024-1187")

PAGES["invoice_refs_first"] = ("fax", letterhead("Tischlerei Holtkamp", "Mühlenweg 12", "48143 Münster") + address_with_block(
    ["Familie Berger", "Rosenstraße 8", "48149 Münster"],
    ["Auftrag: A-2231", "Lieferschein-Nr.: LS-4410", "Kunden-Nr.: 7781", "Datum: 02.09.2024"]) +
    headline("Rechnung 2024-311") + body("Für die Lieferung und Montage der Einbauküche berechnen wir:") + ITEMS,
    "Rechnung_2024-311")

PAGES["invoice_kundennr_line"] = ("light", letterhead("Getränke Schulte", "Brauereistraße 3", "33602 Bielefeld") + [
    L(10, 56, "Kundennr.: 4711"), L(10, 56, "")] + address(["Gaststätte Zum Anker", "Hafenweg 1", "33602 Bielefeld"]) +
    headline("Rechnung 99-1021") + ITEMS, "Rechnung_99-1021")

PAGES["invoice_order_ref"] = ("medium", letterhead("Kessler Maschinenbau AG", "Ringstraße 40", "70173 Stuttgart") +
    address_with_block(["Weber Metall GmbH", "Einkauf", "Postfach 1120", "72764 Reutlingen"],
                       ["Ihre Bestellung: 4500098812", "vom 02.05.2024", "Kunden-Nr.: 30417", "Datum: 28.05.2024"]) +
    headline("Rechnung 24-3310") + body("Wir liefern gemäß Ihrer Bestellung und berechnen:") + ITEMS, "Rechnung_24-3310")

PAGES["invoice_partial"] = ("heavy", letterhead("Bau Schmitz GmbH & Co. KG", "Gewerbepark 5", "41460 Neuss") + address(
    ["Herrn Jonas Albers", "Birkenweg 22", "41464 Neuss"]) + headline("Abschlagsrechnung Nr. AR-2024-07") + body(
    "Bauvorhaben: Einfamilienhaus Birkenweg 22, Auftrag vom 11.01.2024",
    "Entsprechend dem Baufortschritt berechnen wir die 3. Abschlagszahlung:") + ITEMS, "Rechnung_AR-2024-07")

PAGES["invoice_stamped_dense"] = ("fax", letterhead("IT-Service Nord", "Speicherstadt 9", "20457 Hamburg") + address_with_block(
    ["Kanzlei Peters & Partner", "Jungfernstieg 30", "20354 Hamburg"],
    ["Kundennummer: 20-118", "Vertrag: WV-2022-14", "Leistungszeitraum: 06/2024", "Datum: 01.07.2024"]) +
    headline("Rechnung Nr. 2024-06-118") + body(
    "Wartung gemäß Wartungsvertrag WV-2022-14, Leistungszeitraum Juni 2024.") + ITEMS, "Rechnung_2024-06-118")

PAGES["invoice_rechnungsnummer_only"] = ("medium", letterhead("Praxis Dr. med. Sommer", "Marktplatz 1", "34117 Kassel") +
    address(["Frau Erika Hahn", "Lindenstraße 4", "34119 Kassel"]) + headline("Privatliquidation", 15) + [
    L(10, 56, "Rechnungsnummer: 2024/4471"), L(10, 56, "Behandlungszeitraum: 03.06.2024 - 14.06.2024"),
    L(10, 56, "")] + ITEMS, "Rechnung_2024_4471")

# --- reminders ----------------------------------------------------------------
PAGES["reminder_cites_invoice"] = ("medium", letterhead("Stadtwerke Aachen", "Lombardenstraße 12", "52070 Aachen") +
    address_with_block(["Frau Petra Hoffmann", "Kaiserplatz 7", "52062 Aachen"],
                       ["Kundennummer: 300 451 77", "Vertragskonto: 8812", "Datum: 02.07.2024"]) +
    headline("1. Mahnung Nr. M-2024-0311", 15) + body("Sehr geehrte Frau Hoffmann,",
    "wie in unserer Rechnung 2024-0700 vom 03.06.2024 angegeben, war der Betrag von 128,40 EUR",
    "bis zum 17.06.2024 fällig. Bitte überweisen Sie den Betrag bis zum 16.07.2024.") + footer(
    "Sparkasse Aachen · IBAN DE61 3905 0000 0000 0123 45"), "Mahnung_M-2024-0311")

PAGES["reminder_second"] = ("heavy", letterhead("Bürobedarf Kramer GmbH", "Hansaring 61", "50670 Köln") + address_with_block(
    ["Schäfer Büroservice KG", "Lindenallee 3", "80331 München"],
    ["Kundennummer: K-88846", "Datum: 30.05.2024"]) + headline("2. Mahnung", 16) + [
    L(10, 56, "Mahnung Nr.: MA-5102"), L(10, 56, "")] + body(
    "trotz unserer Zahlungserinnerung ist die Rechnung Nr. 2024-0815 vom 12.03.2024",
    "über 265,01 EUR noch nicht beglichen. Wir berechnen Mahngebühren von 5,00 EUR."), "Mahnung_MA-5102")

PAGES["reminder_invoice_first"] = ("fax", letterhead("Autohaus Brenner", "Ringstraße 88", "76133 Karlsruhe") + address(
    ["Herrn Markus Weil", "Schillerstraße 3", "76135 Karlsruhe"]) + [
    L(10, 56, "Betreff: Rechnung Nr. 77120 vom 04.04.2024"), L(8, 56, "")] + headline("Mahnung 2024-M-88", 15) + body(
    "Sehr geehrter Herr Weil,", "leider konnten wir bis heute keinen Zahlungseingang feststellen."),
    "Mahnung_2024-M-88")

# --- delivery notes -------------------------------------------------------------
PAGES["delivery_note_date_headline"] = ("heavy", letterhead("Holz Kramer KG", "Sägewerkweg 3", "79098 Freiburg") + address(
    ["Schreinerei Vogt", "Talstraße 12", "79102 Freiburg"]) + headline("Lieferschein vom 03.05.2024") + [
    L(10, 56, "Lieferschein-Nr.: LS-33817"), L(10, 56, "Ihre Bestellung vom 29.04.2024"), L(10, 56, "")] + table([
    "Pos  Artikel                           Menge   Einheit",
    "1    Buche Leimholz 27 mm, 2000x600          6   Stück",
    "2    Eiche Massivholzplatte 40 mm            2   Stück", "",
    "Ware erhalten: ____________   Datum: ____________"]), "Lieferschein_LS-33817")

for i, (number, order) in enumerate([("LS-240611", "4500123001"), ("LS-240612", "4500123002"), ("LS-240630", "4500123019")]):
    PAGES["delivery_note_order_%d" % (i + 1)] = (["medium", "fax", "light"][i], letterhead(
        "Kessler Maschinenbau AG", "Ringstraße 40", "70173 Stuttgart") + address_with_block(
        ["Weber Metall GmbH", "Wareneingang Tor 3", "72764 Reutlingen"],
        ["Kundennummer: 30417", "Bestellnummer: " + order, "Versandart: Spedition"]) +
        headline("Lieferschein " + number) + table([
        "Pos  Teil                              Menge",
        "1    Drehteil Welle W-20, Stahl C45      500 Stk",
        "2    Flansch DN 50, PN 16                 40 Stk"]) + body("", "Bitte prüfen Sie die Ware bei Eingang."),
        "Lieferschein_" + number)

PAGES["delivery_note_lieferscheinnummer"] = ("medium", letterhead("Pflanzen Hofmann", "Gärtnerweg 2", "99084 Erfurt") + address(
    ["Stadt Erfurt, Grünflächenamt", "Fischmarkt 1", "99084 Erfurt"]) + headline("LIEFERSCHEIN", 18) + [
    L(10, 56, "Lieferscheinnummer: 55120"), L(10, 56, "Auftragsnummer: 2024-0412"), L(10, 56, "")] + table([
    "1  Hainbuche, Heckenpflanze 100-125 cm     120 Stk",
    "2  Rindenmulch, lose                          8 m³"]), "Lieferschein_55120")

# --- credit notes ---------------------------------------------------------------
PAGES["credit_note"] = ("light", letterhead("Versandhaus Nordlicht", "Hafenstraße 1", "24103 Kiel") + address_with_block(
    ["Frau Jana Dudek", "Holtenauer Str. 90", "24105 Kiel"], ["Kundennummer: 9912045", "Datum: 11.04.2024"]) +
    headline("Gutschrift Nr. GS-2024-117", 15) + body(
    "für Ihre Rücksendung zur Rechnung 2024-55812 erhalten Sie folgende Gutschrift:") + table([
    "1  Regenjacke Gr. L, marine          1    89,95 EUR",
    "                         Gutschriftsbetrag:  89,95 EUR"]), "Gutschrift_GS-2024-117")

PAGES["credit_note_cites_invoice_first"] = ("heavy", letterhead("Bürobedarf Kramer GmbH", "Hansaring 61", "50670 Köln") +
    address_with_block(["Schäfer Büroservice KG", "Lindenallee 3", "80331 München"],
                       ["Kundennummer: K-88846", "zu Rechnung: 2024-0841", "Datum: 15.04.2024"]) +
    headline("Gutschrift", 17) + [L(10, 56, "Gutschriftsnummer: GU-0093"), L(10, 56, "")] + body(
    "wegen der beschädigt gelieferten Ware schreiben wir Ihnen gut:") + ITEMS, "Gutschrift_GU-0093")

# --- offers, orders, order confirmations -------------------------------------------
PAGES["offer"] = ("heavy", letterhead("Malerbetrieb Sommer", "Gartenweg 4", "34117 Kassel") + address_with_block(
    ["Familie Krüger", "Parkstraße 19", "34119 Kassel"], ["Kunden-Nr.: 2231", "Datum: 05.02.2024"]) +
    headline("Angebot Nr. 2024-112", 15) + body("vielen Dank für Ihre Anfrage. Gerne bieten wir Ihnen an:") + table([
    "1  Wohnzimmer streichen, Wände und Decke    62 m²   620,00 EUR",
    "2  Abdeckarbeiten                            1      80,00 EUR"]), "Angebot_2024-112")

PAGES["offer_angebotsnummer"] = ("medium", letterhead("Solartechnik Weiss", "Sonnenallee 100", "12045 Berlin") + address(
    ["Herrn Paul Richter", "Am Wald 4", "14532 Kleinmachnow"]) + headline("Angebot", 18) + [
    L(10, 56, "Angebotsnummer: AN-24-0077"), L(10, 56, "gültig bis: 31.08.2024"), L(10, 56, "")] + body(
    "Photovoltaikanlage 9,8 kWp mit Speicher, wie im Termin am 12.07.2024 besprochen.") + ITEMS,
    "Angebot_AN-24-0077")

PAGES["order"] = ("light", letterhead("Weber Metall GmbH", "Postfach 1120", "72764 Reutlingen") + address_with_block(
    ["Kessler Maschinenbau AG", "Ringstraße 40", "70173 Stuttgart"],
    ["Lieferantennummer: 70012", "Einkäufer: Frau Roth", "Datum: 14.06.2024"]) +
    headline("Bestellung 4500123987") + body("bitte liefern Sie zu den vereinbarten Bedingungen:") + table([
    "1  Drehteil Welle W-20, Stahl C45        500 Stk   7,80 EUR",
    "   Liefertermin: KW 30/2024"]) + body("", "Bitte geben Sie auf allen Papieren unsere Bestellnummer an."),
    "Bestellung_4500123987")

PAGES["order_confirmation"] = ("medium", letterhead("Kessler Maschinenbau AG", "Ringstraße 40", "70173 Stuttgart") +
    address(["Weber Metall GmbH", "Postfach 1120", "72764 Reutlingen"]) + headline("Auftragsbestätigung", 15) + [
    L(10, 56, "Auftragsnummer A-66797 vom 21.06.2024"), L(10, 56, "Ihre Bestellnummer 4500123987"), L(10, 56, "")] +
    body("Sehr geehrte Damen und Herren,",
         "wir danken für Ihren Auftrag und bestätigen ihn zu folgenden Bedingungen:") + table([
    "1  Drehteil Welle W-20, Stahl C45        500 Stk   7,80 EUR"]), "Auftrag_A-66797")

PAGES["order_confirmation_block"] = ("fax", letterhead("Druckerei Lang", "Am Hafen 3", "28195 Bremen") + address_with_block(
    ["Verein Werder Freunde e.V.", "Weserstraße 10", "28199 Bremen"],
    ["Ihre Bestellung: 0815-B", "Kundennummer: 40021", "Datum: 03.03.2024"]) +
    headline("Auftragsbestätigung Nr. AB-24-1290", 14) + body(
    "vielen Dank für Ihren Auftrag. Wir drucken für Sie 2.000 Flyer DIN lang, 4/4-farbig."), "Auftrag_AB-24-1290")

# --- contracts ------------------------------------------------------------------
PAGES["contract_maintenance"] = ("medium", headline("Wartungsvertrag", 16, "c") + [
    L(10, "c", "Vertragsnummer: V-2023-889"), L(14, 56, "")] + body(
    "zwischen der Kältetechnik Roth GmbH, Kanalstraße 8, 28195 Bremen (Auftragnehmer)",
    "und der Bäckerei Albers, Ostertorsteinweg 3, 28203 Bremen (Auftraggeber).", "") + [
    L(11, 56, "§ 1 Gegenstand des Vertrages", "B")] + body(
    "Der Auftragnehmer wartet die Kühlanlagen des Auftraggebers zweimal jährlich.") + [
    L(11, 56, "§ 2 Vergütung", "B")] + body("Die Pauschale beträgt 480,00 EUR netto je Jahr."), "Vertrag_V-2023-889")

PAGES["contract_rental"] = ("heavy", headline("Mietvertrag über Wohnraum", 16, "c") + [
    L(10, "c", "Vertrag Nr. MV-2024-031"), L(14, 56, "")] + body(
    "Zwischen Hausverwaltung Lindner, Am Stadtpark 2, 90402 Nürnberg (Vermieter)",
    "und Herrn Peter Sander, Dezemberweg 5, 90403 Nürnberg (Mieter), Kundennummer 55-0192,",
    "wird folgender Mietvertrag geschlossen:") + [L(11, 56, "§ 1 Mietsache", "B")] + body(
    "Vermietet wird die Wohnung Nr. 12 im 3. Obergeschoss, bestehend aus 3 Zimmern."), "Vertrag_MV-2024-031")

PAGES["contract_insurance"] = ("fax", letterhead("Allgemeine Versicherung AG", "Versicherungsplatz 1", "80335 München") +
    address_with_block(["Herrn Markus Brenner", "Kaiserallee 40", "76185 Karlsruhe"],
                       ["Kundennummer: 557812", "Vertragsnummer: KV-7781-22", "Datum: 01.02.2024"]) +
    headline("Versicherungsschein", 15) + body("zu Ihrem Vertrag über eine Kfz-Haftpflichtversicherung.",
    "Beginn: 01.03.2024, 0 Uhr. Ablauf: 01.01.2025, 0 Uhr."), "Vertrag_KV-7781-22")

# --- payslips (the personnel number names them) -------------------------------------
PAGES["payslip_keller"] = ("heavy", headline("Abrechnung der Brutto/Netto-Bezüge für Mai 2024", 13) + [
    L(10, 56, "Personalnummer: 10442      Steuerklasse: 1      Eintritt: 01.09.2019"),
    L(10, 56, "Frau Anna Keller, Bergstraße 17, 69115 Heidelberg"), L(10, 56, "")] + table([
    "Lohnart                     Betrag", "Gehalt                   3.250,00 EUR",
    "Lohnsteuer                -412,33 EUR", "Auszahlung               2.114,90 EUR"]), "Personalnummer_10442")

PAGES["payslip_brenner"] = ("medium", letterhead("Spedition Wolf GmbH", "Hafenstraße 20", "47119 Duisburg") + [
    L(12, 56, "Verdienstabrechnung Juni 2024", "B"), L(10, 56, "")] + table([
    "Pers.-Nr.    Name                 Abteilung   Kostenstelle",
    "20871        Brenner, Markus      Lager       4100", "",
    "Bezeichnung                   Betrag", "Grundlohn                  2.480,00 EUR",
    "Überstunden 12 Std.           216,00 EUR", "Auszahlungsbetrag          1.893,12 EUR"]),
    "")  # "Pers.-Nr." is no keyword: the payslip keeps its part name

PAGES["payslip_personalnr"] = ("light", headline("Gehaltsabrechnung 07/2024", 13) + [
    L(10, 56, "Personalnr.: 31-007"), L(10, 56, "Frau Lea Martin, Feldweg 1, 55116 Mainz"), L(10, 56, "")] + table([
    "Gehalt                   4.100,00 EUR", "Auszahlung               2.688,40 EUR"]), "Personalnummer_31-007")

# --- receipts ---------------------------------------------------------------------
PAGES["receipt"] = ("fax", headline("Quittung Nr. Q-4471", 15) + body(
    "Erhalten von: Familie Berger, Rosenstraße 8, 48149 Münster",
    "Betrag: 150,00 EUR (in Worten: einhundertfünfzig)", "für: Kaution Gartenhaus, Parzelle 14",
    "Münster, den 06.08.2024", "", "Unterschrift: ____________"), "Quittung_Q-4471")

# --- letters without a number of the document ------------------------------------------
PAGES["letter_plain"] = ("light", letterhead("Gemeinde Waldkirch", "Rathausplatz 1", "79183 Waldkirch") + address(
    ["Herrn Thomas Ebert", "Bergstraße 5", "79183 Waldkirch"]) + [
    L(10, 400, "Waldkirch, 18.09.2024"), L(11, 56, "Neue Öffnungszeiten des Bürgerbüros", "B"), L(10, 56, "")] + body(
    "Sehr geehrter Herr Ebert,",
    "ab dem 1. Oktober ist das Bürgerbüro montags bis freitags von 8 bis 12 Uhr geöffnet.",
    "Ihr Antrag wird wie besprochen bearbeitet; Sie erhalten Nachricht.", "Mit freundlichen Grüßen",
    "Ihre Gemeindeverwaltung") + footer("Sparkasse Freiburg · IBAN DE35 6805 0101 0002 1234 56"), "")

PAGES["letter_statement"] = ("medium", letterhead("Hausverwaltung Lindner", "Am Stadtpark 2", "90402 Nürnberg") + address(
    ["Herrn Peter Sander", "Dezemberweg 5", "90403 Nürnberg"]) + [
    L(10, 400, "Nürnberg, 2. Dezember 2024"), L(11, 56, "Nebenkostenabrechnung 2023 – Ihre Rückfrage", "B"),
    L(10, 56, "")] + body("Sehr geehrter Herr Sander,",
    "vielen Dank für Ihr Schreiben. Die Unterlagen zur Abrechnung liegen in unserem Büro bereit;",
    "Sie können sie dienstags zwischen 9 und 12 Uhr einsehen.", "Mit freundlichen Grüßen", "Sabine Lindner"), "")

PAGES["letter_thanks"] = ("heavy", letterhead("Autohaus Brenner", "Ringstraße 88", "76133 Karlsruhe") + address(
    ["Frau Claudia Roth", "Weinweg 7", "76131 Karlsruhe"]) + [L(10, 400, "Karlsruhe, 20.08.2024"), L(10, 56, "")] +
    body("Sehr geehrte Frau Roth,",
         "herzlichen Dank für Ihren Besuch. Ihr neues Fahrzeug steht ab dem 02.09.2024 zur Abholung bereit.",
         "Bitte bringen Sie Ihren Personalausweis und die Zulassungsbescheinigung mit.",
         "Mit freundlichen Grüßen", "Ihr Autohaus Brenner"), "")

PAGES["letter_invitation"] = ("fax", letterhead("Sportverein Grün-Weiß 1921 e.V.", "Am Sportplatz 1", "45127 Essen") + [
    L(10, 56, "")] + headline("Einladung zur Jahreshauptversammlung", 14) + body(
    "Liebe Mitglieder,", "die Jahreshauptversammlung findet am Freitag, 15.03.2024, um 19 Uhr im Vereinsheim statt.",
    "Tagesordnung: 1. Begrüßung, 2. Berichte, 3. Wahlen, 4. Verschiedenes.", "Der Vorstand"), "")

# --- forms and others with a reference number only ----------------------------------------
PAGES["form_claim"] = ("heavy", headline("Schadenmeldung Kfz-Versicherung", 14) + body(
    "Versicherungsnehmer: Markus Brenner      Kundennummer: 557812",
    "Kennzeichen: KA-MB 204      Schadentag: 12.08.2024", "", "[x] Haftpflicht [ ] Teilkasko [ ] Vollkasko",
    "Schadenhergang: Beim Ausparken wurde das Fahrzeug hinten links beschädigt."), "Kundennummer_557812")

PAGES["ticket_print"] = ("medium", letterhead("Helpdesk Stadtverwaltung", "Rathaus, Raum 012", "45127 Essen") + [
    L(12, 56, "Störungsmeldung", "B"), L(10, 56, "Ticket 2024-08812"), L(10, 56, "Status: offen")] + body(
    "Drucker im 2. OG druckt nur leere Seiten. Bitte Toner prüfen."), "Ticket_2024-08812")

PAGES["bank_letter_customer"] = ("light", letterhead("Sparkasse Musterstadt", "Hauptstraße 1", "12345 Musterstadt") +
    address_with_block(["Frau Jana Dudek", "Holtenauer Str. 90", "24105 Kiel"],
                       ["Kundennummer: 7700123", "Datum: 10.10.2024"]) + [
    L(11, 56, "Änderung unserer Geschäftsbedingungen", "B"), L(10, 56, "")] + body(
    "Sehr geehrte Frau Dudek,", "zum 01.01.2025 ändern sich unsere Allgemeinen Geschäftsbedingungen."),
    "Kundennummer_7700123")

LOOKS = {  # turn (degrees), blur radius, speckle threshold, JPEG quality, bilevel at 200 dpi
    "light": (0.4, 0.7, 240, 75, False),
    "medium": (1.0, 1.0, 230, 60, False),
    "heavy": (1.6, 1.3, 220, 50, True),
    "fax": (2.2, 1.8, 215, 40, True),
}


def text_width(font, size, text):
    if font.startswith("C"):
        return 0.6 * size * len(text)
    return 0.52 * size * len(text)


def pdf_for(lines):
    ops = []
    y = 800.0
    for font, size, x, text, same in lines:
        if not same:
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
    for n, obj in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stamp(page, rng):
    """A mail room's receipt stamp, in grey ink, a little turned, somewhere in the upper right."""
    font = ImageFont.truetype(STAMP_FONT, 44)
    small = ImageFont.truetype(STAMP_FONT, 34)
    box = Image.new("L", (560, 200), 0)
    draw = ImageDraw.Draw(box)
    draw.rectangle((4, 4, 555, 195), outline=255, width=7)
    draw.text((40, 30), "EINGEGANGEN", font=font, fill=255)
    draw.text((90, 110), "%02d. JUNI 2024" % rng.randint(1, 28), font=small, fill=255)
    box = box.rotate(rng.uniform(-14, 14), expand=True, resample=Image.BICUBIC)
    x = rng.randint(1250, 1800)
    y = rng.randint(250, 900)
    ink = Image.new("L", box.size, 95)
    page.paste(ink, (x, y), box)
    return page


def scan_look(png, look, seed):
    turn, blur, speckle, quality, bilevel = LOOKS[look]
    rng = random.Random(seed)
    page = Image.open(io.BytesIO(png)).convert("L")
    page = stamp(page, rng)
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


def ocr_tsv(jpeg, folder):
    path = os.path.join(folder, "page.jpg")
    with open(path, "wb") as f:
        f.write(jpeg)
    return subprocess.run(["tesseract", path, "stdout", "-l", "deu+eng", "--oem", "1", "--psm", "3", "--dpi", "300",
                           "tsv"], check=True, capture_output=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout


def main():
    names = sys.argv[1:] or sorted(PAGES)
    with tempfile.TemporaryDirectory() as folder:
        for seed, name in enumerate(sorted(PAGES), start=1):
            if name not in names:
                continue
            look, lines, _ = PAGES[name]
            pdf = pdf_for(lines)
            with open(os.path.join(HERE, name + ".pdf"), "wb") as f:
                f.write(pdf)
            path = os.path.join(folder, "page.pdf")
            with open(path, "wb") as f:
                f.write(pdf)
            png = subprocess.run(["pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", path],
                                 check=True, capture_output=True).stdout
            tsv = ocr_tsv(scan_look(png, look, seed), folder)
            with open(os.path.join(HERE, name + ".tsv"), "wb") as f:
                f.write(tsv)
            print(name, len(tsv), flush=True)
    with open(os.path.join(HERE, "cases.tsv"), "w", encoding="utf-8") as f:
        f.write("# page\tname a clerk gives it (empty: no number, the part name stays)\n")
        for name in sorted(PAGES):
            f.write("%s\t%s\n" % (name, PAGES[name][2]))


if __name__ == "__main__":
    main()
