# "qr" analysis of a 200-page scanned batch (A4, 300 dpi, one JPEG per page,
# a QR separator sheet on every 10th page, near-blank pages), side by side
# with what document-management systems run (pdftoppm at 300 dpi, then
# ZXingReader on every page image) and with the floor (every page's JPEG
# decoded once by libjpeg-turbo in one process); blank removal on the same
# batch; OCR seconds per page.
# Goals: qr >= 8 x faster than pdftoppm+ZXingReader; qr <= 2 x the floor;
# blank removal <= 1.5 x qr; peak memory < 150 MB.
# REPEAT_SCAN (default 1) sets the rounds: one round takes minutes.

pages=${SCAN_PAGES:-200}
tool=$BENCH_TMP/scan_batch
g++ -O2 -std=c++20 bench/scan_batch.cpp -o "$tool" $(pkg-config --cflags --libs zxing libturbojpeg)

# Printed text pages: rendered once at 300 dpi from the text benchmark's PDF.
python3 bench/make_text_pdf.py "$BENCH_TMP/scan_text.pdf" 9
pdftoppm -r 300 -jpeg -jpegopt quality=75 -l 9 "$BENCH_TMP/scan_text.pdf" "$BENCH_TMP/scan_text"
pdf=$BENCH_TMP/scan$pages.pdf
"$tool" make "$pdf" "$BENCH_TMP/scan_jpegs" "$pages" "$BENCH_TMP"/scan_text-*.jpg

zerlino=$ROOT/$BUILD_DIR/zerlino
cfg_plain=$BENCH_TMP/config-scan
cfg_blank=$BENCH_TMP/config-scan-blank
cfg_ocr=$BENCH_TMP/config-scan-ocr
mkdir -p "$cfg_plain" "$cfg_blank" "$cfg_ocr"
echo '{"removeBlankPages": true, "blankPageTolerance": 5}' > "$cfg_blank/config.json"
echo '{"enableSmartRenaming": true}' > "$cfg_ocr/config.json"

# The tools users would otherwise pick, one command for the whole batch.
cat > "$BENCH_TMP/dms_qr.sh" <<SH
set -e
out=\$(mktemp -d "$BENCH_TMP/dms-XXXXXX")
pdftoppm -r 300 -gray "$pdf" "\$out/p"
for f in "\$out"/p-*.pgm; do ZXingReader -format QRCode,Code128 -1 "\$f" || true; done
rm -rf "\$out"
SH

# Each configuration must really be in force: the analysis log says so.
# Figures of a run with the feature off would compare nothing.
expect_log() {  # expect_log LABEL PATTERN WANTED LOGFILE
  local got
  got=$(grep -c "$2" "$4" || true)
  echo "  $1: $got (expected $3)"
  [ "$got" -eq "$3" ] || { echo "bench: $1 weicht ab: Einstellungen nicht wirksam?" >&2; exit 1; }
}
"$zerlino" call AnalyzePDF "\"$pdf\"" '"qr"' 1 '""' --config-path "$cfg_plain" >"$BENCH_TMP/qr.out" 2>"$BENCH_TMP/qr.log"
expect_log "chunks found" '"startPage"' $((pages / 10)) "$BENCH_TMP/qr.out"
expect_log "blank pages without removal" 'Leere Seite erkannt' 0 "$BENCH_TMP/qr.log"
"$zerlino" call AnalyzePDF "\"$pdf\"" '"qr"' 1 '""' --config-path "$cfg_blank" >"$BENCH_TMP/blank.out" 2>"$BENCH_TMP/blank.log"
expect_log "blank pages with removal" 'Leere Seite erkannt' $(( (pages + 15) / 20 )) "$BENCH_TMP/blank.log"
expect_log "chunks found with removal" '"startPage"' $((pages / 10)) "$BENCH_TMP/blank.out"

REPEAT=${REPEAT_SCAN:-1} measure_alternating \
  "dms_pdftoppm_zxing bash $BENCH_TMP/dms_qr.sh" \
  "jpeg_floor $tool floor $BENCH_TMP/scan_jpegs" \
  "analysis_qr $zerlino call AnalyzePDF '\"$pdf\"' '\"qr\"' 1 '\"\"' --config-path $cfg_plain" \
  "analysis_qr_blank $zerlino call AnalyzePDF '\"$pdf\"' '\"qr\"' 1 '\"\"' --config-path $cfg_blank"

echo "  ratio pdftoppm+ZXingReader / qr: $(ratio "$WALL_dms_pdftoppm_zxing" "$WALL_analysis_qr") (cpu $(ratio "$CPU_dms_pdftoppm_zxing" "$CPU_analysis_qr"))   (goal >= 8)"
echo "  ratio qr / jpeg floor:           $(ratio "$WALL_analysis_qr" "$WALL_jpeg_floor") (cpu $(ratio "$CPU_analysis_qr" "$CPU_jpeg_floor"))   (goal <= 2)"
echo "  ratio qr+blank removal / qr:     $(ratio "$WALL_analysis_qr_blank" "$WALL_analysis_qr") (cpu $(ratio "$CPU_analysis_qr_blank" "$CPU_analysis_qr"))   (goal <= 1.5)"
echo "  seconds per page: qr $(ratio "$WALL_analysis_qr" "$pages"), pdftoppm+ZXingReader $(ratio "$WALL_dms_pdftoppm_zxing" "$pages"), floor $(ratio "$WALL_jpeg_floor" "$pages")"
echo "  peak memory qr / qr+blank: $RSS_analysis_qr MB / $RSS_analysis_qr_blank MB   (goal < 150 MB)"

# OCR on demand: three 300 dpi text pages, "auto" with smart renaming on.
"$tool" wrap "$BENCH_TMP/ocr3.pdf" "$BENCH_TMP"/scan_text-1.jpg "$BENCH_TMP"/scan_text-2.jpg "$BENCH_TMP"/scan_text-3.jpg
"$zerlino" call AnalyzePDF "\"$BENCH_TMP/ocr3.pdf\"" '"auto"' 1 '""' --config-path "$cfg_ocr" >/dev/null 2>"$BENCH_TMP/ocr.log"
expect_log "OCR on demand switched on" 'OCR-Scannen bei Bedarf: ja' 1 "$BENCH_TMP/ocr.log"
expect_log "pages read by OCR" 'OCR erfolgreich' 3 "$BENCH_TMP/ocr.log"
REPEAT=1 measure_alternating \
  "analysis_ocr_3_pages $zerlino call AnalyzePDF '\"$BENCH_TMP/ocr3.pdf\"' '\"auto\"' 1 '\"\"' --config-path $cfg_ocr" \
  "tesseract_cli_1_thread env OMP_THREAD_LIMIT=1 tesseract $BENCH_TMP/scan_text-1.jpg - -l deu+eng" \
  "tesseract_cli_default tesseract $BENCH_TMP/scan_text-1.jpg - -l deu+eng"
echo "  OCR seconds per page (analysis): $(ratio "$WALL_analysis_ocr_3_pages" 3)"
echo "  tesseract command per page: one thread $WALL_tesseract_cli_1_thread s, default threads $WALL_tesseract_cli_default s"
