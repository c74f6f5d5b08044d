# Splitting a scanned batch of five documents with smart renaming on, in mode
# "ocr": the analysis reads every page by OCR (the separator sheets are found
# by their printed code), the writer names each document after its first
# page. Reports the wall time and the names given.

zerlino=$ROOT/$BUILD_DIR/zerlino
cfg=$BENCH_TMP/config-rename
mkdir -p "$cfg" "$BENCH_TMP/named"
bench/make_named_batch.py "$BENCH_TMP/named"
python3 bench/make_scan_pdf.py "$BENCH_TMP/named.pdf" 9 "$BENCH_TMP"/named/*.jpg
echo "  batch: 5 documents, 4 separator sheets, 9 scanned pages"

out=$BENCH_TMP/named-out
cat >"$BENCH_TMP/split_named.sh" <<SCRIPT
rm -rf $out && mkdir $out
exec $zerlino --config-path $cfg split $BENCH_TMP/named.pdf --mode ocr --smart-rename -o $out
SCRIPT
bash "$BENCH_TMP/split_named.sh" >/dev/null 2>&1
echo "  written: $(ls "$out" | tr '\n' ' ')"

REPEAT=${REPEAT_OCR:-3} measure_alternating "split_smart_rename bash $BENCH_TMP/split_named.sh"
