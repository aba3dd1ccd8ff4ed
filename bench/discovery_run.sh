#!/usr/bin/env bash
# Whole-process cost of one discovery with many boxes: runs `lumiro-wizard --discover` in the network
# lab against tools/devicesim/boxes/hundred.boxes (101 boxes answering the one search at once) and
# prints wall time and CPU time (user + system) of the wizard's process, run by run.
#
#   bench/discovery_run.sh [--runs N] [--build DIR] [--boxes FILE]
#
# Run as root. The lab is made under the prefix "lumiro-bench" and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=3
build=${LUMIRO_BUILD_DIR:-build}
boxes=tools/devicesim/boxes/hundred.boxes
while (($# > 0)); do
  case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    --boxes) boxes=${2:?}; shift 2 ;;
    *) echo "usage: bench/discovery_run.sh [--runs N] [--build DIR] [--boxes FILE]" >&2; exit 2 ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "discovery_run: run as root (network lab)" >&2; exit 1; }
for program in lumiro-wizard devicesim; do
  [[ -x $build/bin/$program ]] || { echo "discovery_run: build $build/bin/$program first" >&2; exit 1; }
done

prefix=lumiro-bench
work=$(mktemp -d)
trap 'tools/netlab/netlab down --prefix "$prefix"; rm -rf "$work"' EXIT

echo "discovery of $(grep -h '^count' "$boxes" | awk '{s+=$3} END {print (s ? s : 0)}') boxes from $boxes, $runs runs"
for ((i = 1; i <= runs; i++)); do
  # GNU time measures the wizard's own process: wall clock, user and system CPU, peak memory.
  tools/netlab/netlab run --prefix "$prefix" --devicesim "$build/bin/devicesim" --boxes "$boxes" \
    -- /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$build/bin/lumiro-wizard" --discover --json >"$work/out"
  read -r wall user sys rss <"$work/time"
  found=$(grep -c '"hostname"' "$work/out" || true)
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
  printf 'run %d: wall %ss  cpu %ss (user %ss, system %ss)  peak rss %s KiB  devices listed %s\n' \
    "$i" "$wall" "$cpu" "$user" "$sys" "$rss" "$found"
done
