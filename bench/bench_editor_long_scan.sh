# The visual editor on a 300-page scan at 300 dpi in headless Chromium: time
# until the first page picture shows, until the last one shows after
# scrolling to the end, and peak memory of the browser processes; against
# drawing every page up front. Goal: first page within a few seconds and
# less memory than drawing everything up front.

pdfs=$ROOT/$BUILD_DIR/tests/e2e/zerlino_e2e_pdfs
[ -x "$pdfs" ] || cmake --build "$BUILD_DIR" --target zerlino_e2e_pdfs >/dev/null
# Grey A4 pages as one JPEG each (about 300 kB a page, as office scanners write them).
"$pdfs" scan "$BENCH_TMP/scan300.pdf" 300
echo "  scan: $(du -m "$BENCH_TMP/scan300.pdf" | cut -f1) MB, 300 pages"
ZERLINO_BUILD_DIR=$ROOT/$BUILD_DIR node bench/editor_long_scan.mjs "$BENCH_TMP/scan300.pdf"
