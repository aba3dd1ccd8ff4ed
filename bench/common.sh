# Shared by the whole-run benchmarks: sourced after `cd` to the source tree.
#   bench_args NAME "$@"        --runs N (default 5) and --build DIR (default $LUMIRO_BUILD_DIR or
#                               build) into $runs and $build; anything else prints the usage and ends
#   bench_needs NAME WHY PROG…  ends unless run as root (WHY says what for) and every PROG is built
#   bench_wizard_until MILESTONE REPORT POLLS
#                               (inside the lab, through `bash -c`) runs the wizard on the headless
#                               display with its start-up report in REPORT, waits up to POLLS × 50 ms
#                               for the report's line MILESTONE, then ends it; needs $work and $build
#                               exported

bench_args() {
  local name=$1
  shift
  runs=5
  build=${LUMIRO_BUILD_DIR:-build}
  while (($# > 0)); do
    case $1 in
      --runs) runs=${2:?}; shift 2 ;;
      --build) build=${2:?}; shift 2 ;;
      *) echo "usage: bench/$name.sh [--runs N] [--build DIR]" >&2; exit 2 ;;
    esac
  done
}

bench_needs() {
  local name=$1 why=$2 program
  shift 2
  [[ $(id -u) -eq 0 ]] || { echo "$name: run as root ($why)" >&2; exit 1; }
  for program in "$@"; do
    [[ -x $build/bin/$program ]] || { echo "$name: build $build/bin/$program first" >&2; exit 1; }
  done
}

bench_wizard_until() {
  local milestone=$1 report=$2 polls=$3
  LUMIRO_DISPLAY=headless LUMIRO_STATE_DIR="$work/state" LUMIRO_STARTUP_REPORT="$report" \
    "$build/bin/lumiro-wizard" &
  local wizard=$!
  for _ in $(seq "$polls"); do
    grep -q "^$milestone " "$report" 2>/dev/null && break
    sleep 0.05
  done
  kill "$wizard" 2>/dev/null || true
  wait "$wizard" 2>/dev/null || true
}
export -f bench_wizard_until
