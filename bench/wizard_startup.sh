#!/usr/bin/env bash
# The wizard's start-up, run by run: time from the process's start to the start-up page's first
# paint, resident memory once every page exists, and time until the device list shows (the 1 s
# timer, the 2 s pause and the version check, answered by the lab's download server). The wizard
# runs inside the network lab on the headless display, or with --display xvfb in a real window on
# Xvfb with openbox, where the first frame on the screen (the first window-surface update) is shown
# too; each run is ended once the device list shows.
#
#   bench/wizard_startup.sh [--runs N] [--build DIR] [--display headless|xvfb]
#
# Run as root. The lab is made under the prefix "lumiro-bench" and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source bench/common.sh
bench_args wizard_startup "$@"
bench_needs wizard_startup "network lab, raw frames" lumiro-wizard devicesim update-server

prefix=lumiro-bench
work=$(mktemp -d)
trap 'bench_desktop_stop; tools/netlab/netlab down --prefix "$prefix"; rm -rf "$work"' EXIT
[[ $display_kind == xvfb ]] && bench_desktop_start

export work build

# BENCH_A11Y=1: each run has a private D-Bus session and the wizard goes on its accessibility bus at
# once (LUMIRO_A11Y=on; the bus launcher and the registry start with it), for the figures with the
# bridge up.
a11y_start=""
a11y_stop=""
if [[ ${BENCH_A11Y:-0} == 1 ]]; then
  a11y_start='dbus-daemon --session --fork --nopidfile --print-pid --address="unix:path=$work/bus" > "$work/bus.pid";
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" LUMIRO_A11Y=on;'
  a11y_stop='; kill $(cat "$work/bus.pid"); rm -f "$work/bus"'
fi

echo "display: $display_kind"
printf '%-4s %18s %18s %18s %18s\n' run "first paint (ms)" "first frame (ms)" "RSS, pages (KB)" "device list (ms)"
for ((i = 1; i <= runs; i++)); do
  report=$work/report-$i
  tools/netlab/netlab run --prefix "$prefix" --devicesim "$build/bin/devicesim" \
    --boxes tools/devicesim/boxes/demo.boxes --update-server "$build/bin/update-server" --update-version 1.04 \
    -- bash -c "$a11y_start bench_wizard_until device-list $report 200 $a11y_stop"
  paint=$(awk '$1 == "intro-first-paint" {print $2}' "$report")
  frame=$(awk '$1 == "first-frame" {print $2}' "$report")
  rss=$(awk '$1 == "pages-created" {print $3}' "$report")
  list=$(awk '$1 == "device-list" {print $2}' "$report")
  [[ $display_kind == headless ]] && frame="-"
  printf '%-4s %18s %18s %18s %18s\n' "$i" "${paint:-?}" "${frame:-?}" "${rss:-?}" "${list:-?}"
done
