#!/usr/bin/python3
"""Writes JPEG scans for the smart-renaming benchmark: five first pages of
ordinary documents (invoice, delivery note, order confirmation, reminder,
credit note) and the printed separator sheet, typeset and made to look
scanned exactly as the OCR fixtures of tests/recognition/ocr_pages are.
make_scan_pdf.py then wraps them as document, sheet, document, ...

usage: make_named_batch.py OUT_DIR     (writes 1-doc.jpg, 2-sheet.jpg, ...)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "recognition", "ocr_pages"))
import make_ocr_pages as pages  # noqa: E402

DOCUMENTS = ["name_invoice", "name_delivery_note", "name_order_confirmation", "name_reminder", "name_credit_note"]


def scan(name, seed, folder):
    look, lines = pages.PAGES[name]
    pdf = os.path.join(folder, "page.pdf")
    with open(pdf, "wb") as f:
        f.write(pages.pdf_for(lines))
    png = subprocess.run(["pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", pdf],
                         check=True, capture_output=True).stdout
    return pages.scan_look(png, look, seed)


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        order = []
        for i, doc in enumerate(DOCUMENTS):
            if i:
                order.append("sheet_standard_medium")
            order.append(doc)
        for n, name in enumerate(order, start=1):
            with open(os.path.join(out, "%02d-%s.jpg" % (n, name)), "wb") as f:
                f.write(scan(name, n, folder))


if __name__ == "__main__":
    main()
