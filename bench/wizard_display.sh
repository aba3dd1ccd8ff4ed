#!/usr/bin/env bash
# The wizard's figures where people see it: each run once on the headless display and once in a
# real window on an X display (Xvfb with the openbox window manager), inside the network lab with
# the demo's boxes. Per run:
#   paint    the start-up page's first paint, from the process's start (ms)
#   frame    the first frame on the screen, the first window-surface update (ms; real display only)
#   pages    resident memory once the device list shows, every page made, before its search (KB)
#   search   resident memory on the device list filled by its first search (KB), read from outside
#            after the idle measurement below
#   popup    the whole process's CPU while the searching popup stands: its animation and the
#            search's listening loop together (% of one core)
#   idle     the whole process's CPU on the filled device list over IDLE_S seconds (% of one core)
#   gl       shared objects of a GL stack mapped in the process (libGL, libEGL, libLLVM, *_dri.so)
# Then the searching animation alone (build/bin/bench_animation) on each display.
#
#   bench/wizard_display.sh [--runs N] [--build DIR]
#
# Run as root. The lab is made under the prefix "lumiro-bench-disp" and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source bench/common.sh
bench_args wizard_display "$@"
bench_needs wizard_display "network lab, raw frames" lumiro-wizard devicesim bench_animation

readonly IDLE_S=10
prefix=lumiro-bench-disp
work=$(mktemp -d)
chmod 0711 "$work"
trap 'bench_desktop_stop; tools/netlab/netlab down --prefix "$prefix" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bench_desktop_start

# Inside the lab: the wizard on one display until its list is filled, then IDLE_S seconds idle.
wizard_figures() {
  local backend=$1 report=$2 out=$3
  LUMIRO_DISPLAY=$backend LUMIRO_STATE_DIR="$work/state" LUMIRO_STARTUP_REPORT="$report" \
    "$build/bin/lumiro-wizard" >/dev/null 2>"$out.err" &
  local wizard=$!
  for _ in $(seq 400); do
    grep -q '^device-list-first-paint ' "$report" 2>/dev/null && break
    sleep 0.05
  done
  sleep 1
  local cpu0 t0 cpu1 t1
  cpu0=$(bench_cpu_ns "$wizard")
  t0=$(date +%s%N)
  sleep "$IDLE_S"
  cpu1=$(bench_cpu_ns "$wizard")
  t1=$(date +%s%N)
  local rss gl
  rss=$(awk '$1 == "VmRSS:" {print $2}' /proc/"$wizard"/status)
  gl=$(grep -cE 'libGL|libEGL|libLLVM|_dri\.so' /proc/"$wizard"/maps || true)
  echo "$(((cpu1 - cpu0) * 100000 / (t1 - t0))) ${rss:-?} ${gl:-?}" >"$out"
  kill "$wizard" 2>/dev/null || true
  wait "$wizard" 2>/dev/null || true
}
export -f wizard_figures
export work build DISPLAY IDLE_S

at() { awk -v m="$1" -v f="$2" '$1 == m {print $f; exit}' "$3"; }

printf '%-9s %-4s %8s %8s %10s %10s %8s %8s %4s\n' display run "paint" "frame" "pages KB" "search KB" \
  "popup %" "idle %" gl
for kind in headless xvfb; do
  backend=headless
  [[ $kind == xvfb ]] && backend=sdl
  for ((i = 1; i <= runs; i++)); do
    report=$work/report-$kind-$i
    out=$work/out-$kind-$i
    tools/netlab/netlab run --prefix "$prefix" --devicesim "$build/bin/devicesim" \
      --boxes tools/devicesim/boxes/demo.boxes -- bash -c "wizard_figures $backend $report $out" >/dev/null 2>&1 || true
    if [[ ! -s $out ]] || ! grep -q '^device-list-first-paint ' "$report"; then
      printf '%-9s %-4s %s %s\n' "$kind" "$i" "no list" "$(tr "\n" " " <"$out.err" 2>/dev/null | head -c 400)"
      continue
    fi
    read -r idle rss gl <"$out"
    frame=$(at first-frame 2 "$report")
    [[ $kind == headless ]] && frame="-"
    popup=$(awk '$1 == "search-start" {t0 = $2; c0 = $4} $1 == "search-end" {t1 = $2; c1 = $4}
      END { if (t1 > t0) printf "%.2f", 100 * (c1 - c0) / (t1 - t0); else print "?" }' "$report")
    printf '%-9s %-4s %8s %8s %10s %10s %8s %8s %4s\n' "$kind" "$i" "$(at intro-first-paint 2 "$report")" \
      "${frame:-?}" "$(at device-list 3 "$report")" "$rss" "$popup" \
      "$(awk -v x="$idle" 'BEGIN { printf "%.3f", x / 1000 }')" "$gl"
  done
done

echo
echo "the searching animation alone (bench_animation, % of one core):"
for kind in headless xvfb; do
  backend=headless
  [[ $kind == xvfb ]] && backend=sdl
  cpu=$(LUMIRO_DISPLAY=$backend "$build/bin/bench_animation" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"cpu_percent\"" || $i == "cpu_percent") col = i }
      NR > 1 && col { printf "%.2f", $col }')
  printf '  %-9s %s\n' "$kind" "${cpu:-?}"
done
