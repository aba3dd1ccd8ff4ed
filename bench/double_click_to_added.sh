#!/usr/bin/env bash
# From the double click on a box in the device list to the printer-added page, run by run: the
# connection as a person waits for it (the watcher finding the connect dialog, the address typed and
# confirmed, the printer asked over IPP, the queue made by the computer's CUPS, the page switch).
# Each run is a fresh lab with real CUPS on both sides (netlab run --cups), so every run makes its
# queue anew. The wizard runs in a real window on Xvfb with openbox; the double click is real X input
# (xdotool) on the first box of the demo's list; the end is the page log's "detail" line, polled every
# 5 ms. The time printed is from just before the click to that line.
#
#   bench/double_click_to_added.sh [--runs N] [--build DIR]
#
# Run as root. The lab is made under the prefix "lumiro-bench-cups" and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source bench/common.sh
bench_args double_click_to_added "$@"
bench_needs double_click_to_added "network lab, cupsd" lumiro-wizard devicesim

prefix=lumiro-bench-cups
work=$(mktemp -d)
chmod 0711 "$work"
cleanup() {
  bench_desktop_stop
  tools/netlab/netlab down --prefix "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
bench_desktop_start

one_run() {
  # Inside the lab: the wizard, its first search, the double click, the printer-added page.
  local shots=$1 result=$2
  LUMIRO_STATE_DIR="$shots/state" LUMIRO_PAGE_SHOTS="$shots" "$build/bin/lumiro-wizard" >/dev/null 2>&1 &
  local wizard=$!
  for _ in $(seq 800); do
    [[ $(grep -c '^device-list$' "$shots/pages.log" 2>/dev/null) -ge 2 ]] && break
    sleep 0.05
  done
  local window
  window=$(xdotool search --onlyvisible --pid "$wizard" 2>/dev/null | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The first row's middle: the list box starts at (18, 70) of the page, rows are 53 pixels high.
  xdotool mousemove $((X + 220)) $((Y + 96)) sleep 0.3
  local start end
  start=$(date +%s%N)
  xdotool click --repeat 2 --delay 60 1
  for _ in $(seq 4000); do
    grep -q '^detail$' "$shots/pages.log" 2>/dev/null && break
    sleep 0.005
  done
  end=$(date +%s%N)
  if grep -q '^detail$' "$shots/pages.log"; then
    echo $(((end - start) / 1000000)) >"$result"
  fi
  kill "$wizard" 2>/dev/null || true
  wait "$wizard" 2>/dev/null || true
}
export -f one_run
export build DISPLAY

printf '%-4s %22s\n' run "click to page (ms)"
for ((i = 1; i <= runs; i++)); do
  mkdir -p "$work/run-$i"
  tools/netlab/netlab run --prefix "$prefix" --devicesim "$build/bin/devicesim" --cups \
    --boxes tools/devicesim/boxes/demo.boxes -- bash -c "one_run $work/run-$i $work/result-$i" >/dev/null 2>&1 || true
  if [[ -s $work/result-$i ]]; then
    printf '%-4s %22s\n' "$i" "$(cat "$work/result-$i")"
  else
    printf '%-4s %22s\n' "$i" "no page"
  fi
done
