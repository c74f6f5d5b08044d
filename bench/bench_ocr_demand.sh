# OCR on demand in the analysis: 300 dpi text pages, mode "ocr" with a
# search word (which may stand on any page, so every page is read; mode
# "auto" reads only pages that may be marker sheets), against the tesseract
# command on the same page images (one thread, and its default threads).
# OCR_DEMAND_PAGES (default 4) pages.

cmake --build "$BUILD_DIR" --target bench_tools zerlino >/dev/null
zerlino=$ROOT/$BUILD_DIR/zerlino
n=${OCR_DEMAND_PAGES:-4}
cfg=$BENCH_TMP/config-ocr-demand
mkdir -p "$cfg"
echo '{"enableSmartRenaming": true, "detectText": true}' >"$cfg/config.json"
python3 bench/make_text_pdf.py "$BENCH_TMP/demand_text.pdf" "$n"
pdftoppm -r 300 -gray -jpeg -jpegopt quality=75 "$BENCH_TMP/demand_text.pdf" "$BENCH_TMP/demand"
"$ROOT/$BUILD_DIR/bench/bench_scan_batch" wrap "$BENCH_TMP/demand.pdf" "$BENCH_TMP"/demand-*.jpg

"$zerlino" call AnalyzePDF "\"$BENCH_TMP/demand.pdf\"" '"ocr"' 1 '"Zahlungsziel"' --config-path "$cfg" >/dev/null 2>"$BENCH_TMP/demand.log"
got=$(grep -c 'OCR erfolgreich' "$BENCH_TMP/demand.log" || true)
echo "  pages read by OCR: $got (expected $n)"
[ "$got" -eq "$n" ] || { echo "bench: OCR bei Bedarf nicht wirksam" >&2; exit 1; }

cat >"$BENCH_TMP/demand_tess.sh" <<SH
for f in $BENCH_TMP/demand-*.jpg; do tesseract "\$f" - -l deu+eng >/dev/null || exit 1; done
SH
REPEAT=${REPEAT_OCR:-1} measure_alternating \
  "analysis_ocr_on_demand $zerlino call AnalyzePDF '\"$BENCH_TMP/demand.pdf\"' '\"ocr\"' 1 '\"Zahlungsziel\"' --config-path $cfg" \
  "tesseract_1_thread env OMP_THREAD_LIMIT=1 bash $BENCH_TMP/demand_tess.sh" \
  "tesseract_default bash $BENCH_TMP/demand_tess.sh"
echo "  analysis / tesseract one thread: wall $(ratio "$WALL_analysis_ocr_on_demand" "$WALL_tesseract_1_thread")  cpu $(ratio "$CPU_analysis_ocr_on_demand" "$CPU_tesseract_1_thread")"
echo "  OCR wall seconds per page: analysis $(ratio "$WALL_analysis_ocr_on_demand" "$n"), tesseract one thread $(ratio "$WALL_tesseract_1_thread" "$n")"
