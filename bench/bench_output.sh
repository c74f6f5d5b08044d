# Writing a 200-page scanned batch as 20 parts of 10 pages, against qpdf's own
# single-process --split-pages=10; the duplex merge of 100 + 100 scanned pages
# against qpdf --collate and pdftk shuffle (pdftk-java from bench/setup).
# Goals: split no slower than qpdf --split-pages; merge no slower than the
# faster of qpdf and pdftk. Every part must pass qpdf --check.

zerlino=$ROOT/$BUILD_DIR/zerlino
cfg=$BENCH_TMP/config-output   # fresh settings: defaults
mkdir -p "$cfg"

# Scan-like pages: ten text pages rendered at 300 dpi grey as JPEG, as a
# scanner would store them, used in turn for every page.
python3 bench/make_text_pdf.py "$BENCH_TMP/pages10.pdf" 10
pdftoppm -jpeg -r 300 -gray "$BENCH_TMP/pages10.pdf" "$BENCH_TMP/scan"
python3 bench/make_scan_pdf.py "$BENCH_TMP/scan200.pdf" 200 "$BENCH_TMP"/scan-*.jpg
python3 bench/make_scan_pdf.py "$BENCH_TMP/front.pdf" 100 "$BENCH_TMP"/scan-*.jpg
python3 bench/make_scan_pdf.py "$BENCH_TMP/back.pdf" 100 "$BENCH_TMP"/scan-*.jpg
echo "  batch: $(du -m "$BENCH_TMP/scan200.pdf" | cut -f1) MB, 200 pages"

chunks=$(python3 -c 'import json; print(json.dumps([{"startPage": s, "endPage": s + 9} for s in range(1, 201, 10)]))')
ours=$BENCH_TMP/ours
theirs=$BENCH_TMP/qpdf
# Each run starts from an empty output folder (the rule "rename" would
# otherwise add files); both sides pay for that alike.
cat >"$BENCH_TMP/split_zerlino.sh" <<SCRIPT
rm -rf $ours && mkdir $ours
exec $zerlino call ExecuteSplit '"$BENCH_TMP/scan200.pdf"' '"$ours"' '$chunks' --config-path $cfg
SCRIPT
cat >"$BENCH_TMP/split_qpdf.sh" <<SCRIPT
rm -rf $theirs && mkdir $theirs
exec qpdf --split-pages=10 $BENCH_TMP/scan200.pdf $theirs/part-%d.pdf
SCRIPT
split_ours="bash $BENCH_TMP/split_zerlino.sh"
split_qpdf="bash $BENCH_TMP/split_qpdf.sh"

bash -c "$split_ours" >/dev/null 2>&1
parts=$(ls "$ours" | wc -l)
bad=0
for f in "$ours"/*.pdf; do qpdf --check "$f" >/dev/null 2>&1 || bad=$((bad + 1)); done
echo "  parts written: $parts (expected 20), failing qpdf --check: $bad"

measure_alternating \
  "split_qpdf $split_qpdf" \
  "split_zerlino $split_ours"
echo "  ratio split zerlino / qpdf --split-pages: $(ratio "$WALL_split_zerlino" "$WALL_split_qpdf")   (goal <= 1.0; cpu $(ratio "$CPU_split_zerlino" "$CPU_split_qpdf"))"

merge_ours="$zerlino call MergeDuplex '\"$BENCH_TMP/front.pdf\"' '\"$BENCH_TMP/back.pdf\"' true false --config-path $cfg"
merge_qpdf="qpdf --collate --empty --pages $BENCH_TMP/front.pdf 1-z $BENCH_TMP/back.pdf z-1 -- $BENCH_TMP/collate.pdf"
entries=("merge_qpdf $merge_qpdf" "merge_zerlino $merge_ours")
if command -v pdftk >/dev/null; then
  entries+=("merge_pdftk pdftk A=$BENCH_TMP/front.pdf B=$BENCH_TMP/back.pdf shuffle A Bend-1 output $BENCH_TMP/shuffle.pdf")
else
  echo "  pdftk fehlt (bench/setup installiert pdftk-java); nur qpdf wird verglichen"
fi
bash -c "$merge_ours" >/dev/null 2>&1
qpdf --check "$BENCH_TMP/front_Beidseitig.pdf" >/dev/null 2>&1 && echo "  merged file passes qpdf --check" ||
  echo "  merged file FAILS qpdf --check"
measure_alternating "${entries[@]}"
echo "  ratio merge zerlino / qpdf --collate: $(ratio "$WALL_merge_zerlino" "$WALL_merge_qpdf")   (goal <= 1.0; cpu $(ratio "$CPU_merge_zerlino" "$CPU_merge_qpdf"))"
if [ -n "${WALL_merge_pdftk:-}" ]; then
  echo "  ratio merge zerlino / pdftk shuffle: $(ratio "$WALL_merge_zerlino" "$WALL_merge_pdftk")   (goal <= 1.0; cpu $(ratio "$CPU_merge_zerlino" "$CPU_merge_pdftk"))"
fi
