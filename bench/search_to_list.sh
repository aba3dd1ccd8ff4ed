#!/usr/bin/env bash
# From the wizard's start to the first paint of the device list filled by its first search, run by
# run, beside the fixed waits that make up most of it: the start-up page's 1 s timer, the version
# check's 2 s pause, and the search's 3 s listening window on the one adapter (the engine counts it
# on a whole-second clock, so it lasts between 2 and 3 s of real time; the worker's 1 s minimum is
# inside it). The search column is the popup's whole time: the window, the closing frame a box
# confirms, the popup's own start and end. The overhead is everything else: start-up, the version
# check's exchange (no download server: refused at once), the page switch, the list's filling and
# first paint. The wizard runs inside the network lab with the demo boxes, on the headless display
# or with --display xvfb in a real window on Xvfb with openbox.
#
#   bench/search_to_list.sh [--runs N] [--build DIR] [--display headless|xvfb]
#
# Run as root. The lab is made under the prefix "lumiro-bench-list" and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source bench/common.sh
bench_args search_to_list "$@"
bench_needs search_to_list "network lab, raw frames" lumiro-wizard devicesim

readonly TIMER_MS=1000 PAUSE_MS=2000 WINDOW_MS=3000
prefix=lumiro-bench-list
work=$(mktemp -d)
trap 'bench_desktop_stop; tools/netlab/netlab down --prefix "$prefix" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
[[ $display_kind == xvfb ]] && bench_desktop_start

export work build

at() { awk -v m="$1" '$1 == m {print $2; exit}' "$2"; }

echo "display: $display_kind"
printf 'fixed waits: %d ms timer + %d ms pause + a %d ms listening window (2000-3000 ms real)\n' \
  "$TIMER_MS" "$PAUSE_MS" "$WINDOW_MS"
printf '%-4s %12s %16s %16s %12s %14s\n' run "list (ms)" "timer+pause (ms)" "search (ms)" "fill (ms)" "overhead (ms)"
for ((i = 1; i <= runs; i++)); do
  report=$work/report-$i
  tools/netlab/netlab run --prefix "$prefix" --devicesim "$build/bin/devicesim" \
    --boxes tools/devicesim/boxes/demo.boxes -- bash -c "bench_wizard_until device-list-first-paint $report 400" >/dev/null
  page=$(at device-list "$report")
  start=$(at search-start "$report")
  end=$(at search-end "$report")
  list=$(at device-list-first-paint "$report")
  if [[ -z $list || -z $page || -z $start || -z $end ]]; then
    printf '%-4s %12s\n' "$i" "no list"
    continue
  fi
  awk -v i="$i" -v list="$list" -v start="$start" -v end="$end" -v fixed=$((TIMER_MS + PAUSE_MS)) 'BEGIN {
      printf "%-4s %12.1f %16d %16.1f %12.1f %14.1f\n", i, list, fixed, end - start, list - end,
        list - fixed - (end - start) }'
done
