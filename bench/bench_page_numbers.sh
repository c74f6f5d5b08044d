# "pagenumbers" analysis of a 500-page born-digital PDF without separator
# sheets (documents of 1 to 4 pages, each page ending in "Seite k von n"),
# against one pdftotext run over the whole file.
# Goals: analysis at most 1.2 x pdftotext, in wall time and in CPU time; every document found;
# peak memory under 150 MB.

pdf=$BENCH_TMP/numbered500.pdf
documents=$(python3 bench/make_text_pdf.py "$pdf" 500 --numbered)
cfg=$BENCH_TMP/config-numbers   # fresh settings: defaults
mkdir -p "$cfg"
zerlino=$ROOT/$BUILD_DIR/zerlino

chunks=$("$zerlino" call AnalyzePDF "\"$pdf\"" '"pagenumbers"' 1 '""' --config-path "$cfg" 2>/dev/null | grep -c '"startPage"')
echo "  documents found: $chunks (expected $documents)"

measure_alternating \
  "pdftotext pdftotext $pdf /dev/null" \
  "analysis_pagenumbers $zerlino call AnalyzePDF '\"$pdf\"' '\"pagenumbers\"' 1 '\"\"' --config-path $cfg"

echo "  ratio pagenumbers / pdftotext: $(ratio "$WALL_analysis_pagenumbers" "$WALL_pdftotext")   (goal <= 1.2)"
echo "  cpu ratio pagenumbers / pdftotext: $(ratio "$CPU_analysis_pagenumbers" "$CPU_pdftotext")   (goal <= 1.2)"
echo "  peak memory pagenumbers: $RSS_analysis_pagenumbers MB   (goal < 150 MB)"
