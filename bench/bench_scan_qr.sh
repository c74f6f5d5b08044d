# "qr" analysis of scanned office batches made like real paper (bench/
# make_office_scan.py: letters, invoices with tables, forms and small print,
# toned paper, uneven light, noise, blur, skew, colour and near-blank pages,
# a QR separator sheet on every 10th page, small stamps beside payment
# codes), side by side in one run with:
#   jpeg_floor      every page image decoded once at full size in one process
#   pdftoppm300/150 pdftoppm at 300 or 150 dpi, then ZXingReader on every page
# and blank removal on the same batch. Variants (SCAN_VARIANTS, default all):
#   300  200 pages, 300 dpi grey JPEG q75     200  the same at 200 dpi
#   600  SCAN_PAGES_600 pages (default 40: 600 dpi pages take long to make)
#   g4   200 pages, 300 dpi black and white, CCITT G4
# Goals: qr cpu <= 2 x floor, wall <= 1.2 x floor (2 cores); qr >= 8 x faster
# than pdftoppm 300 + ZXingReader and below pdftoppm 150 + ZXingReader in cpu
# too; blank removal adds <= 0.5 x floor; peak memory < 150 MB.
# REPEAT_SCAN (default 1) sets the rounds. Generated scans are kept in
# $ZERLINO_BENCH_CACHE (default ~/.cache/zerlino-bench), keyed by the
# generator's checksum: making them takes minutes.

cmake --build "$BUILD_DIR" --target bench_tools zerlino >/dev/null
tools=$ROOT/$BUILD_DIR/bench
zerlino=$ROOT/$BUILD_DIR/zerlino
cache=${ZERLINO_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerlino-bench}/$(cat bench/make_office_scan.py | sha256sum | cut -c1-12)
cfg_plain=$BENCH_TMP/config-scan
cfg_blank=$BENCH_TMP/config-scan-blank
mkdir -p "$cfg_plain" "$cfg_blank"
echo '{"removeBlankPages": true, "blankPageTolerance": 5}' >"$cfg_blank/config.json"
echo "  load before: $(uptime | sed 's/.*load/load/')"

for variant in ${SCAN_VARIANTS:-300 200 600 g4}; do
  case $variant in
    300) pages=${SCAN_PAGES:-200} dpi=300 kind=jpeg ;;
    200) pages=${SCAN_PAGES:-200} dpi=200 kind=jpeg ;;
    600) pages=${SCAN_PAGES_600:-40} dpi=600 kind=jpeg ;;
    g4) pages=${SCAN_PAGES:-200} dpi=300 kind=g4 ;;
    *) echo "bench: unbekannte Variante $variant" >&2; exit 2 ;;
  esac
  dir=$cache/$variant-$pages
  if [ ! -f "$dir/truth.json" ]; then
    rm -rf "$dir" && mkdir -p "$dir/pages"
    /usr/bin/python3 bench/make_office_scan.py "$dir/scan.pdf" "$dir/pages" "$pages" "$dpi" "$kind" >"$dir/truth.tmp"
    mv "$dir/truth.tmp" "$dir/truth.json"
  fi
  pdf=$dir/scan.pdf
  echo "-- $variant: $pages pages, $dpi dpi, $kind, $(du -m "$pdf" | cut -f1) MB"

  "$tools/bench_qr_paths" "$pdf" >"$BENCH_TMP/paths.json"
  "$zerlino" call AnalyzePDF "\"$pdf\"" '"qr"' 1 '""' --config-path "$cfg_plain" >"$BENCH_TMP/chunks.json" 2>/dev/null
  /usr/bin/python3 bench/scan_check.py "$dir/truth.json" "$BENCH_TMP/paths.json" "$BENCH_TMP/chunks.json" ||
    { echo "bench: die Analyse findet nicht, was der Scan enthält" >&2; exit 1; }
  "$zerlino" call AnalyzePDF "\"$pdf\"" '"qr"' 1 '""' --config-path "$cfg_blank" >/dev/null 2>"$BENCH_TMP/blank.log"
  echo "  blank pages removed: $(grep -c 'Leere Seite erkannt' "$BENCH_TMP/blank.log" || true) (near-blank pages made: $(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["blank"]))' "$dir/truth.json"))"

  # What document-management systems run: render every page, read it.
  for r in 300 150; do
    cat >"$BENCH_TMP/dms$r.sh" <<SH
set -e
out=\$(mktemp -d "$BENCH_TMP/dms-XXXXXX")
pdftoppm -r $r -gray "$pdf" "\$out/p"
for f in "\$out"/p-*.pgm; do ZXingReader -format QRCode,Code128 -1 "\$f" || true; done
rm -rf "\$out"
SH
  done
  REPEAT=${REPEAT_SCAN:-1} measure_alternating \
    "jpeg_floor $tools/bench_scan_batch floor $dir/pages" \
    "analysis_qr $zerlino call AnalyzePDF '\"$pdf\"' '\"qr\"' 1 '\"\"' --config-path $cfg_plain" \
    "analysis_qr_blank $zerlino call AnalyzePDF '\"$pdf\"' '\"qr\"' 1 '\"\"' --config-path $cfg_blank" \
    "pdftoppm300_zxing bash $BENCH_TMP/dms300.sh" \
    "pdftoppm150_zxing bash $BENCH_TMP/dms150.sh"
  echo "  qr / floor:                 wall $(ratio "$WALL_analysis_qr" "$WALL_jpeg_floor")  cpu $(ratio "$CPU_analysis_qr" "$CPU_jpeg_floor")   (goal: wall <= 1.2, cpu <= 2)"
  echo "  pdftoppm300+ZXing / qr:     wall $(ratio "$WALL_pdftoppm300_zxing" "$WALL_analysis_qr")  cpu $(ratio "$CPU_pdftoppm300_zxing" "$CPU_analysis_qr")   (goal >= 8)"
  echo "  pdftoppm150+ZXing / qr:     wall $(ratio "$WALL_pdftoppm150_zxing" "$WALL_analysis_qr")  cpu $(ratio "$CPU_pdftoppm150_zxing" "$CPU_analysis_qr")   (goal > 1, cpu too)"
  echo "  blank removal adds / floor: wall $(awk -v a="$WALL_analysis_qr_blank" -v b="$WALL_analysis_qr" -v f="$WALL_jpeg_floor" 'BEGIN {printf "%.2f", (a - b) / f}')  cpu $(awk -v a="$CPU_analysis_qr_blank" -v b="$CPU_analysis_qr" -v f="$CPU_jpeg_floor" 'BEGIN {printf "%.2f", (a - b) / f}')   (goal <= 0.5)"
  echo "  peak memory qr / qr+blank:  $RSS_analysis_qr MB / $RSS_analysis_qr_blank MB   (goal < 150 MB)"
done
echo "  load after: $(uptime | sed 's/.*load/load/')"
