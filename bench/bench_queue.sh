# The shared job queue: throughput of 1, 2 and 3 worker processes on this
# machine for OCR jobs (mode "ocr" with detectText: every page without text is
# read by OCR for the search words), against a redis-server of the benchmark's own. The jobs are office
# scans as a feeder returns them (make_office_scan.py: toned paper, uneven
# light, noise, skew, colour pages, dense text), QUEUE_JOBS files (default 6)
# of QUEUE_PAGES pages each (default 3), 300 dpi JPEG. Each run starts from an
# empty output folder and queue; the time is from the first submit to the
# last result stored.

cmake --build "$BUILD_DIR" --target zerlino >/dev/null
zerlino=$ROOT/$BUILD_DIR/zerlino
jobs=${QUEUE_JOBS:-6}
pages=${QUEUE_PAGES:-3}

work=$BENCH_TMP/queue
mkdir -p "$work/in" "$work/pages"
# One scan, queued as QUEUE_JOBS files (the generator is deterministic).
/usr/bin/python3 bench/make_office_scan.py "$work/scan.pdf" "$work/pages" "$pages" 300 jpeg >/dev/null
for ((i = 1; i <= jobs; i++)); do cp "$work/scan.pdf" "$work/in/scan-$i.pdf"; done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
redis-server --port "$port" --bind 127.0.0.1 --dir "$work" --appendonly yes --save "" --daemonize no \
  --loglevel warning >/dev/null 2>&1 &
redis_pid=$!
trap 'kill $redis_pid 2>/dev/null; rm -rf "$BENCH_TMP"' EXIT
until redis-cli -p "$port" ping >/dev/null 2>&1; do sleep 0.1; done

for workers in 1 2 3; do
  redis-cli -p "$port" flushall >/dev/null
  rm -rf "$work/out" "$work/cfg"
  mkdir -p "$work/out" "$work/cfg"
  printf '{"defaultOutputFolder": "%s", "queueUrl": "redis://127.0.0.1:%s", "searchWords": "Rechnung, Lieferschein", "detectText": true}' \
    "$work/out" "$port" >"$work/cfg/config.json"
  pids=()
  for ((w = 0; w < workers; w++)); do
    HOME=$work "$zerlino" --config-path "$work/cfg" worker 2>"$work/worker-$w.log" &
    pids+=($!)
  done
  start=$(date +%s.%N)
  HOME=$work "$zerlino" --config-path "$work/cfg" -q submit "$work"/in/*.pdf --mode ocr >/dev/null
  # The workers' own log says whether their pages were read by OCR.
  until [ "$(redis-cli -p "$port" get zerlino:count:done)" = "$jobs" ]; do
    dead=$(redis-cli -p "$port" get zerlino:count:dead)
    [ -z "$dead" ] || { echo "bench: Auftrag fehlgeschlagen" >&2; cat "$work"/worker-*.log >&2; exit 1; }
    sleep 0.2
  done
  end=$(date +%s.%N)
  kill -TERM "${pids[@]}"
  wait "${pids[@]}" || true
  ocr=$(cat "$work"/worker-*.log | grep -c 'OCR erfolgreich' || true)
  [ "$ocr" -ge $((jobs * pages / 2)) ] || { echo "bench: die Seiten wurden nicht per OCR gelesen ($ocr)" >&2; exit 1; }
  awk -v s="$start" -v e="$end" -v w="$workers" -v p=$((jobs * pages)) \
    'BEGIN { t = e - s; printf "  %d worker(s): %3d pages in %6.1f s   %5.2f pages/s   %6.2f s/page\n", w, p, t, p / t, t / p }'
done
