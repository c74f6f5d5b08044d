# The visual editor's way to its first pages: grid, first page and ten pages
# for a 12-page scan of about 4 MB and a 300-page scan of about 86 MB, both
# made to look scanned (skew, blur, paper tone, speckles). pdf.js reads the
# PDF through the bridge's file route; set OLD_PROGRAM to a
# pdf-zerlino of an earlier build to measure it in turn with this one, and
# EDITOR_ONLY=1 to leave out pdf.js drawing alone and the bare transports.
# Goal: first page <= 0.8 s and all 12 <= 2 s (12 pages); first page <=
# 1.5 s and the last page <= 1 s after the jump to the end (300 pages).

python3 bench/make_text_pdf.py "$BENCH_TMP/look_text.pdf" 9
pdftoppm -r 300 -gray -png -l 9 "$BENCH_TMP/look_text.pdf" "$BENCH_TMP/look"
bench/scan_look.py "$BENCH_TMP/messy" "$BENCH_TMP"/look-*.png
# Office scanners write such pages at 200 dpi with strong JPEG compression,
# about 300 kB a page.
/usr/bin/python3 - "$BENCH_TMP"/messy-*.jpg <<'PY'
import sys
from PIL import Image, ImageFilter
for path in sys.argv[1:]:
    page = Image.open(path)
    w, h = page.size
    page = page.resize((w * 2 // 3, h * 2 // 3), Image.LANCZOS).filter(ImageFilter.GaussianBlur(0.8))
    page.save(path, quality=45, dpi=(200, 200))
PY
python3 bench/make_scan_pdf.py "$BENCH_TMP/scan12.pdf" 12 "$BENCH_TMP"/messy-*.jpg
python3 bench/make_scan_pdf.py "$BENCH_TMP/scan300.pdf" 300 "$BENCH_TMP"/messy-*.jpg
ZERLINO_BUILD_DIR=$ROOT/$BUILD_DIR node bench/editor_transport.mjs "$BENCH_TMP/scan12.pdf" "$BENCH_TMP/scan300.pdf"
