# OCR text layer on a 10-page 300 dpi German scan with known text, against
# ocrmypdf -j 1 (from bench/setup) and against tesseract alone reading the
# same page images one after the other, single-threaded: recognition itself.
# Our layer reads pages on every core, one single-threaded Tesseract each.
# Goals: recall (share of the known words that pdftotext finds) at least
# ocrmypdf's; wall time on 2 cores at most 0.65 times tesseract alone; page
# sizes as in the input, qpdf --check clean, every page rendering exactly as
# in the input. OCR_REPEAT (default 1) sets the rounds.

REPEAT=${OCR_REPEAT:-1}
export OMP_THREAD_LIMIT=1
zerlino=$ROOT/$BUILD_DIR/zerlino
cfg=$BENCH_TMP/config-ocr
mkdir -p "$cfg"
command -v ocrmypdf >/dev/null || { echo "  ocrmypdf fehlt (bench/setup installiert es)"; return 0; }

# The scan: German prose rendered at 300 dpi grey, given a scanned look
# (skew, blur, paper tone, speckles) and stored as JPEG pages.
python3 bench/make_german_pdf.py "$BENCH_TMP/brief.pdf" "$BENCH_TMP/truth.txt" 10
pdftoppm -r 300 -gray -png "$BENCH_TMP/brief.pdf" "$BENCH_TMP/clean"
/usr/bin/python3 bench/scan_look.py "$BENCH_TMP/page" "$BENCH_TMP"/clean-*.png
python3 bench/make_scan_pdf.py "$BENCH_TMP/scan.pdf" 10 "$BENCH_TMP"/page-*.jpg
echo "  scan: 10 pages, $(du -k "$BENCH_TMP/scan.pdf" | cut -f1) KB, $(wc -w <"$BENCH_TMP/truth.txt") known words"

ours=$BENCH_TMP/ocr-ours
pages=$(python3 -c 'import json; print(json.dumps([{"pages": [{"pageNum": n} for n in range(1, 11)]}]))')
cat >"$BENCH_TMP/ocr_zerlino.sh" <<SCRIPT
rm -rf $ours && mkdir $ours
exec $zerlino call ExecuteAdvancedVisualSplit '"$BENCH_TMP/scan.pdf"' '"$ours"' '$pages' true --config-path $cfg
SCRIPT
cat >"$BENCH_TMP/ocr_tesseract.sh" <<SCRIPT
for f in $BENCH_TMP/page-*.jpg; do tesseract "\$f" "\${f%.jpg}" -l deu+eng || exit 1; done
SCRIPT
measure_alternating \
  "ocr_tesseract bash $BENCH_TMP/ocr_tesseract.sh" \
  "ocr_ocrmypdf ocrmypdf -j 1 --output-type pdf -l deu+eng $BENCH_TMP/scan.pdf $BENCH_TMP/ocrmypdf.pdf" \
  "ocr_zerlino bash $BENCH_TMP/ocr_zerlino.sh"
echo "  ratio zerlino / tesseract alone: wall $(ratio "$WALL_ocr_zerlino" "$WALL_ocr_tesseract"), cpu $(ratio "$CPU_ocr_zerlino" "$CPU_ocr_tesseract")   (goal: wall <= 0.65 on 2 cores; $(getconf _NPROCESSORS_ONLN) cores here)"
echo "  ratio zerlino / ocrmypdf -j 1: wall $(ratio "$WALL_ocr_zerlino" "$WALL_ocr_ocrmypdf"), cpu $(ratio "$CPU_ocr_zerlino" "$CPU_ocr_ocrmypdf")"
echo "  cpu seconds per page: zerlino $(ratio "$CPU_ocr_zerlino" 10), tesseract alone $(ratio "$CPU_ocr_tesseract" 10), ocrmypdf $(ratio "$CPU_ocr_ocrmypdf" 10)"

result=$ours/scan_part1.pdf
cat "$BENCH_TMP"/page-*.txt >"$BENCH_TMP/tesseract.txt"
pdftotext "$result" "$BENCH_TMP/zerlino.txt"
pdftotext "$BENCH_TMP/ocrmypdf.pdf" "$BENCH_TMP/ocrmypdf.txt"
recall_ours=$(python3 bench/ocr_recall.py "$BENCH_TMP/truth.txt" "$BENCH_TMP/zerlino.txt")
recall_theirs=$(python3 bench/ocr_recall.py "$BENCH_TMP/truth.txt" "$BENCH_TMP/ocrmypdf.txt")
echo "  recall zerlino: $recall_ours   ocrmypdf: $recall_theirs   tesseract alone: $(python3 bench/ocr_recall.py "$BENCH_TMP/truth.txt" "$BENCH_TMP/tesseract.txt")   (goal: zerlino >= ocrmypdf)"

# Why the page's own 300 dpi image and not a 150 dpi rendering: what
# tesseract alone reads from renderings at 150 dpi.
pdftoppm -r 150 -gray "$BENCH_TMP/scan.pdf" "$BENCH_TMP/r150"
for f in "$BENCH_TMP"/r150-*.pgm; do tesseract "$f" "${f%.pgm}" -l deu+eng >/dev/null 2>&1; done
cat "$BENCH_TMP"/r150-*.txt >"$BENCH_TMP/r150.txt"
echo "  recall of tesseract alone on 150 dpi renderings: $(python3 bench/ocr_recall.py "$BENCH_TMP/truth.txt" "$BENCH_TMP/r150.txt")"

sizes() { pdfinfo -f 1 -l 10 "$1" | grep '^Page.*size:' | sed 's/^Page *[0-9]* size: *//'; }
[ "$(sizes "$result")" = "$(sizes "$BENCH_TMP/scan.pdf")" ] && echo "  page sizes: as in the input ($(sizes "$result" | sort -u | tr '\n' ' '))" ||
  echo "  page sizes: DIFFER from the input"
qpdf --check "$result" >/dev/null 2>&1 && echo "  qpdf --check: clean" || echo "  qpdf --check: FAILS"

pdftoppm -r 50 -gray "$BENCH_TMP/scan.pdf" "$BENCH_TMP/look-in"
pdftoppm -r 50 -gray "$result" "$BENCH_TMP/look-out"
same=0
for f in "$BENCH_TMP"/look-in-*.pgm; do cmp -s "$f" "${f/look-in/look-out}" && same=$((same + 1)); done
echo "  pages rendering exactly as the input (pdftoppm, 50 dpi): $same of 10"
