# The visual editor on a 300-page scan at 300 dpi in headless Chromium: time
# until the first page picture shows, until the last one shows after
# scrolling to the end, and peak memory of the browser processes; against
# drawing every page up front. Goal: first page within a few seconds and
# less memory than drawing everything up front.

python3 bench/make_text_pdf.py "$BENCH_TMP/pages10.pdf" 10
pdftoppm -jpeg -r 300 -gray "$BENCH_TMP/pages10.pdf" "$BENCH_TMP/scan"
python3 bench/make_scan_pdf.py "$BENCH_TMP/scan300.pdf" 300 "$BENCH_TMP"/scan-*.jpg
echo "  scan: $(du -m "$BENCH_TMP/scan300.pdf" | cut -f1) MB, 300 pages"
ZERLINO_BUILD_DIR=$ROOT/$BUILD_DIR node bench/editor_long_scan.mjs "$BENCH_TMP/scan300.pdf"
