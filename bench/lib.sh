# Helpers shared by the benchmark scripts (sourced by bench/run).

# measure_alternating "LABEL COMMAND" ...: runs every COMMAND (a shell command
# line, output discarded) $REPEAT times, in turn on every round so that load
# changes on the machine hit all of them alike. Prints and sets WALL_<LABEL>
# (median wall seconds), CPU_<LABEL> (median user + system seconds, which a
# busy shared machine disturbs less than wall time) and RSS_<LABEL> (largest
# peak resident memory, MB).
measure_alternating() {
  local entries=("$@") round entry label wall peak user sys
  local -A times=() cpus=() peaks=()
  for ((round = 0; round < REPEAT; round++)); do
    for entry in "${entries[@]}"; do
      label=${entry%% *}
      /usr/bin/time -o "$BENCH_TMP/time.out" -f '%e %M %U %S' bash -c "exec ${entry#* }" >/dev/null 2>&1 ||
        { echo "bench: fehlgeschlagen: ${entry#* }" >&2; return 1; }
      read -r wall peak user sys < <(tail -1 "$BENCH_TMP/time.out")
      times[$label]+="$wall "
      cpus[$label]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') "
      (( peak > ${peaks[$label]:-0} )) && peaks[$label]=$peak
    done
  done
  local median cpu mb
  for entry in "${entries[@]}"; do
    label=${entry%% *}
    # shellcheck disable=SC2086
    median=$(median_of ${times[$label]})
    # shellcheck disable=SC2086
    cpu=$(median_of ${cpus[$label]})
    mb=$(awk -v k="${peaks[$label]}" 'BEGIN {printf "%.1f", k / 1024}')
    printf -v "WALL_$label" '%s' "$median"
    printf -v "CPU_$label" '%s' "$cpu"
    printf -v "RSS_$label" '%s' "$mb"
    printf '  %-28s %7.2f s   cpu %7.2f s   peak %7s MB\n' "$label" "$median" "$cpu" "$mb"
  done
}

# median_of N...: the median of the numbers given.
median_of() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
