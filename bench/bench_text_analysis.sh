# "text" and "auto" analysis of a 500-page born-digital PDF with the marker
# on every 10th page, against one pdftotext run over the whole file.
# Goals: analysis at most 1.5 x pdftotext; peak memory under 200 MB.

pdf=$BENCH_TMP/text500.pdf
python3 bench/make_text_pdf.py "$pdf" 500
cfg=$BENCH_TMP/config-text   # fresh settings: defaults
mkdir -p "$cfg"
zerlino=$ROOT/$BUILD_DIR/zerlino

chunks=$("$zerlino" call AnalyzePDF "\"$pdf\"" '"text"' 1 '""' --config-path "$cfg" 2>/dev/null | grep -c '"startPage"')
echo "  chunks found: $chunks (expected 50)"

measure_alternating \
  "pdftotext pdftotext $pdf /dev/null" \
  "analysis_text $zerlino call AnalyzePDF '\"$pdf\"' '\"text\"' 1 '\"\"' --config-path $cfg" \
  "analysis_auto $zerlino call AnalyzePDF '\"$pdf\"' '\"auto\"' 1 '\"\"' --config-path $cfg"

echo "  ratio text / pdftotext: $(ratio "$WALL_analysis_text" "$WALL_pdftotext")   (goal <= 1.5)"
echo "  ratio auto / pdftotext: $(ratio "$WALL_analysis_auto" "$WALL_pdftotext")   (goal <= 1.5)"
echo "  peak memory text / auto: $RSS_analysis_text MB / $RSS_analysis_auto MB   (goal < 200 MB)"
