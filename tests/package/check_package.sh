#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: every file in
# its place, dependencies from the libraries linked, the desktop entry, the
# AppStream metadata, the manual pages, the programs' versions, lintian.
#   check_package.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
source=$(cd "$3" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zerlino-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FEHLER: $*"; failures=$((failures + 1)); }

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "$(basename "$deb"), $(stat -c %s "$deb") bytes"

echo "== contents"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
id=de.dezedududi.PdfZerlino
expected=(
  /usr/bin/pdf-zerlino
  /usr/bin/zerlino
  /usr/share/applications/$id.desktop
  /usr/share/icons/hicolor/scalable/apps/$id.svg
  /usr/share/metainfo/$id.metainfo.xml
  /usr/share/man/man1/zerlino.1.gz
  /usr/share/man/man1/pdf-zerlino.1.gz
  /usr/share/man/de/man1/zerlino.1.gz
  /usr/share/bash-completion/completions/zerlino
  /usr/lib/systemd/system/pdf-zerlino@.service
  /usr/share/doc/pdf-zerlino/copyright
  /usr/share/doc/pdf-zerlino/changelog.gz
  /usr/share/lintian/overrides/pdf-zerlino
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "$path fehlt im Paket"
done
echo "${#expected[@]} files in place"
# Nothing outside the places above (a stray build file, a /usr/local path).
unexpected=$(grep -v -e '/$' "$work/contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || fail "unerwartete Dateien im Paket: $unexpected"

echo "== control"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends | tee "$work/control"
grep -qx "Version: $version" "$work/control" || fail "Paketversion ist nicht $version"
for dep in libqpdf libpoppler-cpp libzxing libtesseract libwebkit2gtk-4.1 libgtk-3 libsystemd libcurl \
           tesseract-ocr-deu tesseract-ocr-eng tesseract-ocr-osd libhiredis; do
  grep -q "^Depends:.*\b$dep" "$work/control" || fail "Depends nennt $dep nicht"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root

echo "== versions"
for program in zerlino pdf-zerlino; do
  shown=$("$root/usr/bin/$program" --version)
  echo "$shown"
  [ "$shown" = "$program $version" ] || fail "$program --version zeigt '$shown'"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "AppStream-Release ist nicht $version"
grep -q "pdf-zerlino ($version)" <(zcat "$root/usr/share/doc/pdf-zerlino/changelog.gz") ||
  fail "changelog nennt $version nicht"

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=application/pdf;' "$root/usr/share/applications/$id.desktop" || fail "MimeType fehlt"

echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# The screenshots it names are the ones kept in data/screenshots/.
shots=$(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$root/usr/share/metainfo/$id.metainfo.xml")
[ -n "$shots" ] || fail "keine Bildschirmfotos in den AppStream-Daten"
for shot in $shots; do
  [ -f "$source/data/screenshots/$shot" ] || fail "Bildschirmfoto $shot fehlt in data/screenshots"
done

echo "== icons"
for size in 16 48 256 512; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  case $got in
    *"$size x $size"*) ;;
    *) fail "Symbol ${size}x${size}: $got" ;;
  esac
done

echo "== man -l"
for page in man1/zerlino.1.gz man1/pdf-zerlino.1.gz de/man1/zerlino.1.gz; do
  file=$root/usr/share/man/$page
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$work/page.txt" 2>"$work/page.err"; then
    fail "man -l $page endet mit Fehler"
  fi
  if [ -s "$work/page.err" ]; then
    fail "man -l $page warnt:"
    cat "$work/page.err"
  fi
  lines=$(wc -l <"$work/page.txt")
  echo "$page: $lines lines"
  [ "$lines" -gt 20 ] || fail "$page ist fast leer"
done
# Every command and every option of the help is in the manual page.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/zerlino.1.gz" 2>/dev/null >"$work/zerlino.txt"
for command in analyze split batch watch duplex ocr separator-sheets config serve call help; do
  grep -q "^   $command\$" "$work/zerlino.txt" || fail "zerlino.1 beschreibt $command nicht"
done
for option in --mode --pages --json --output --tolerance --conflict --search-words --no-tray-routing \
              --no-reverse --rotate-back --port --no-open --config-path --quiet --verbose --version; do
  grep -q -- "$option" "$work/zerlino.txt" || fail "zerlino.1 nennt $option nicht"
done
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/pdf-zerlino.1.gz" 2>/dev/null >"$work/pdf-zerlino.txt"
for switch in -service -install -uninstall -change-starttype -start -stop -configPath -creds -account -startType -version; do
  grep -q -- "^       $switch" "$work/pdf-zerlino.txt" || fail "pdf-zerlino.1 nennt $switch nicht"
done

echo "== systemd unit"
unit=$root/usr/lib/systemd/system/pdf-zerlino@.service
grep -qx 'ExecStart=/usr/bin/pdf-zerlino -service' "$unit" || fail "ExecStart der Dienstvorlage: $(grep ExecStart "$unit")"
grep -qx 'User=%i' "$unit" || fail "User= der Dienstvorlage"

echo "== lintian"
# Errors fail the check; warnings and the rest are listed.
lintian --display-info --fail-on error "$deb" | tee "$work/lintian.txt" || fail "lintian meldet Fehler"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

if ((failures)); then
  echo "$failures Prüfungen fehlgeschlagen"
  exit 1
fi
echo "Paket in Ordnung: $(basename "$deb")"
