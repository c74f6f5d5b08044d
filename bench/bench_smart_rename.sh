# Splitting a scanned batch of five documents with smart renaming on, in mode
# "ocr": the analysis reads every page by OCR (the separator sheets are found
# by their printed code), the writer names each document after its first
# page. Reports the wall time and the names given. With BEFORE=<another
# zerlino> (an older build) the same split runs with it in turn, side by side.

zerlino=$ROOT/$BUILD_DIR/zerlino
cfg=$BENCH_TMP/config-rename
mkdir -p "$cfg" "$BENCH_TMP/named"
bench/make_named_batch.py "$BENCH_TMP/named"
python3 bench/make_scan_pdf.py "$BENCH_TMP/named.pdf" 9 "$BENCH_TMP"/named/*.jpg
echo "  batch: 5 documents, 4 separator sheets, 9 scanned pages"

# split_script NAME PROGRAM: a script that splits the batch into a fresh folder.
split_script() {
  cat >"$BENCH_TMP/$1.sh" <<SCRIPT
rm -rf $BENCH_TMP/$1-out && mkdir $BENCH_TMP/$1-out
exec $2 --config-path $cfg split $BENCH_TMP/named.pdf --mode ocr --smart-rename -o $BENCH_TMP/$1-out
SCRIPT
  bash "$BENCH_TMP/$1.sh" >/dev/null 2>&1
  echo "  written by $1: $(ls "$BENCH_TMP/$1-out" | tr '\n' ' ')"
}

runs=("split_smart_rename bash $BENCH_TMP/split_smart_rename.sh")
split_script split_smart_rename "$zerlino"
if [ -n "${BEFORE:-}" ]; then
  split_script split_before "$BEFORE"
  runs+=("split_before bash $BENCH_TMP/split_before.sh")
fi
REPEAT=${REPEAT_OCR:-3} measure_alternating "${runs[@]}"
if [ -n "${BEFORE:-}" ]; then
  echo "  before / now: wall $(ratio "$WALL_split_before" "$WALL_split_smart_rename"), cpu $(ratio "$CPU_split_before" "$CPU_split_smart_rename")"
fi
