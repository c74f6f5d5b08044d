# Patch codes and barcodes on a scanned office batch (bench/make_office_scan.py:
# letters, invoices with tables and payment codes, forms, toned paper, noise,
# blur, skew, colour and near-blank pages, QR sheets and stamps), side by side
# with the floor every image analysis pays (each page image decoded once at
# full size): the CPU of the first-look plane, of the patch search and of the
# barcode search on it, the pages where either read something (the batch has
# no patch sheet, so every patch read is a false split), and peak memory.
# Goal: patch + barcode <= 0.2 x floor, no patch read, peak < 150 MB.
# SCAN_PAGES (default 200) pages at 300 dpi; scans are kept in
# $ZERLINO_BENCH_CACHE as for bench_scan_qr.sh.

cmake --build "$BUILD_DIR" --target bench_separator_codes >/dev/null
cache=${ZERLINO_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerlino-bench}/$(cat bench/make_office_scan.py | sha256sum | cut -c1-12)
pages=${SCAN_PAGES:-200}
dir=$cache/300-$pages
if [ ! -f "$dir/truth.json" ]; then
  rm -rf "$dir" && mkdir -p "$dir/pages"
  /usr/bin/python3 bench/make_office_scan.py "$dir/scan.pdf" "$dir/pages" "$pages" 300 jpeg >"$dir/truth.tmp"
  mv "$dir/truth.tmp" "$dir/truth.json"
fi
"$ROOT/$BUILD_DIR/bench/bench_separator_codes" "$dir/scan.pdf" >"$BENCH_TMP/codes.json"
/usr/bin/python3 - "$BENCH_TMP/codes.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print(f"  {r['pages']} pages: floor {r['floorCpu']:.2f} s cpu, first look {r['firstLookCpu']:.2f} s, "
      f"patch {r['patchCpu']:.2f} s ({r['patchVsFloor']:.3f} x floor), "
      f"barcode {r['barcodeCpu']:.2f} s ({r['barcodeVsFloor']:.3f} x floor), peak {r['peakMB']} MB")
print(f"  patch codes read (false splits): {r['patches'] or 'none'}")
print(f"  barcodes read (no rule, no split): {len(r['barcodes'])} pages")
PY
