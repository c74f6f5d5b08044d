# What smart names and orientation by content cost on a realistic batch:
# NAMING_PAGES (default 120) pages of a 300 dpi office scan (letters,
# invoices, forms, small print, near-blank pages, skew, noise, colour pages)
# with a QR separator sheet on every third page (about 40 documents).
#   qr              mode "qr", smart names off
#   qr_names        mode "qr", smart names on (each document's first page read)
#   auto_names      mode "auto", smart names on
#   qr_orientation  mode "qr", orientation correction on (every written page
#                   without a /Rotate is looked at)
# Prints the ratios the smart names and orientation must keep: qr_names/qr,
# auto_names/qr_names, and the orientation seconds per written page. With
# BEFORE=<another zerlino> (an older build) its qr, qr_names and auto_names
# runs go in turn with these, side by side.

zerlino=$ROOT/$BUILD_DIR/zerlino
pages=${NAMING_PAGES:-120}
mkdir -p "$BENCH_TMP/naming-pages"
SEPARATOR_EVERY=3 python3 bench/make_office_scan.py "$BENCH_TMP/naming.pdf" "$BENCH_TMP/naming-pages" "$pages" 300 \
  >"$BENCH_TMP/naming-truth.json"
documents=$(python3 -c "import json,sys; t=json.load(open(sys.argv[1])); print(len(t['separators']) + 1)" \
  "$BENCH_TMP/naming-truth.json")
echo "  batch: $pages pages at 300 dpi, $documents documents"

# config NAME JSON: a settings folder for one run.
config() {
  mkdir -p "$BENCH_TMP/cfg-$1"
  echo "$2" >"$BENCH_TMP/cfg-$1/config.json"
}
config plain '{"enableSmartRenaming": false, "correctOrientation": false}'
config names '{"enableSmartRenaming": true, "correctOrientation": false}'
config turn '{"enableSmartRenaming": false, "correctOrientation": true}'

# script NAME MODE CONFIG [PROGRAM]: splits the batch into a fresh folder.
script() {
  cat >"$BENCH_TMP/$1.sh" <<SCRIPT
rm -rf $BENCH_TMP/$1-out && mkdir $BENCH_TMP/$1-out
exec ${4:-$zerlino} --config-path $BENCH_TMP/cfg-$3 split $BENCH_TMP/naming.pdf --mode $2 -o $BENCH_TMP/$1-out
SCRIPT
}
script qr qr plain
script qr_names qr names
script auto_names auto names
script qr_orientation qr turn
runs=("qr bash $BENCH_TMP/qr.sh" "qr_names bash $BENCH_TMP/qr_names.sh"
      "auto_names bash $BENCH_TMP/auto_names.sh" "qr_orientation bash $BENCH_TMP/qr_orientation.sh")
if [ -n "${BEFORE:-}" ]; then
  script before_qr qr plain "$BEFORE"
  script before_qr_names qr names "$BEFORE"
  script before_auto_names auto names "$BEFORE"
  runs+=("before_qr bash $BENCH_TMP/before_qr.sh" "before_qr_names bash $BENCH_TMP/before_qr_names.sh"
         "before_auto_names bash $BENCH_TMP/before_auto_names.sh")
fi

REPEAT=${REPEAT_OCR:-1} measure_alternating "${runs[@]}"
for run in qr qr_names auto_names; do
  echo "  written by $run: $(ls "$BENCH_TMP/$run-out" | wc -l) files, $(ls "$BENCH_TMP/$run-out" | grep -vc '_part' || true) with a content name"
done
written=$(find "$BENCH_TMP/qr-out" -name '*.pdf' -exec pdfinfo {} \; | awk '/^Pages:/ {n += $2} END {print n}')
echo "  qr_names / qr: wall $(ratio "$WALL_qr_names" "$WALL_qr"), cpu $(ratio "$CPU_qr_names" "$CPU_qr")"
echo "  auto_names / qr_names: wall $(ratio "$WALL_auto_names" "$WALL_qr_names"), cpu $(ratio "$CPU_auto_names" "$CPU_qr_names")"
echo "  orientation: $(awk -v a="$CPU_qr_orientation" -v b="$CPU_qr" -v n="$written" 'BEGIN {printf "%.3f", (a - b) / n}') s cpu per written page ($written pages)"
if [ -n "${BEFORE:-}" ]; then
  # documents FOLDER: each file written, with its page count.
  documents() { for f in "$1"/*.pdf; do echo "$(basename "$f") $(pdfinfo "$f" | awk '/^Pages:/ {print $2}')"; done; }
  for run in qr qr_names auto_names; do
    if diff <(documents "$BENCH_TMP/before_$run-out") <(documents "$BENCH_TMP/$run-out") >/dev/null; then
      same="the same names and pages"
    else
      same="differing: $(diff <(documents "$BENCH_TMP/before_$run-out") <(documents "$BENCH_TMP/$run-out") | grep -c '^[<>]') lines"
    fi
    echo "  before $run: $(ls "$BENCH_TMP/before_$run-out" | wc -l) files, $same as now"
  done
  echo "  before: qr_names / qr: cpu $(ratio "$CPU_before_qr_names" "$CPU_before_qr"), auto_names / qr_names: cpu $(ratio "$CPU_before_auto_names" "$CPU_before_qr_names")"
fi
