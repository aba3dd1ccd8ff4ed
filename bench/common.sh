# Shared by the whole-run benchmarks: sourced after `cd` to the source tree.
#   bench_args NAME "$@"        --runs N (default 5), --build DIR (default $LUMIRO_BUILD_DIR or
#                               build) and --display headless|xvfb (default headless) into $runs,
#                               $build and $display_kind; anything else prints the usage and ends
#   bench_needs NAME WHY PROG…  ends unless run as root (WHY says what for) and every PROG is built
#   bench_wizard_until MILESTONE REPORT POLLS
#                               (inside the lab, through `bash -c`) runs the wizard on the headless
#                               display with its start-up report in REPORT, waits up to POLLS × 50 ms
#                               for the report's line MILESTONE, then ends it; needs $work and $build
#                               exported; $display_kind (exported, default headless) may be xvfb:
#                               then the wizard runs with the SDL backend on $DISPLAY
#   bench_desktop_start         a real X display for the wizard: Xvfb (1024 x 768, 24 bits) with the
#                               openbox window manager; exports DISPLAY. bench_desktop_stop ends
#                               them (call it from the script's EXIT trap)
#   bench_cpu_ns PID            processor time the process has used so far, every thread, in ns

bench_args() {
  local name=$1
  shift
  runs=5
  build=${LUMIRO_BUILD_DIR:-build}
  display_kind=headless
  while (($# > 0)); do
    case $1 in
      --runs) runs=${2:?}; shift 2 ;;
      --build) build=${2:?}; shift 2 ;;
      --display) display_kind=${2:?}; shift 2 ;;
      *) echo "usage: bench/$name.sh [--runs N] [--build DIR] [--display headless|xvfb]" >&2; exit 2 ;;
    esac
  done
  [[ $display_kind == headless || $display_kind == xvfb ]] || {
    echo "bench/$name.sh: --display is headless or xvfb" >&2
    exit 2
  }
  export display_kind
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
  local milestone=$1 report=$2 polls=$3 backend=headless
  [[ ${display_kind:-headless} == xvfb ]] && backend=sdl
  LUMIRO_DISPLAY=$backend LUMIRO_STATE_DIR="$work/state" LUMIRO_STARTUP_REPORT="$report" \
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

xvfb_pid=""
wm_pid=""
bench_desktop_start() {
  # A display number well above the ones Xvfb picks by itself (-displayfd counts from 0): the
  # wizard in the lab reaches the server through its socket file only (the abstract socket belongs
  # to the host's network namespace), and an X server another program starts in a namespace of its
  # own may take over a low number's socket file.
  local n
  for n in $(shuf -i 100-199); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    break
  done
  for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
  [[ -S /tmp/.X11-unix/X$n ]] || { echo "Xvfb could not start a virtual display" >&2; exit 1; }
  export DISPLAY=:$n
  # As the whole-program tests do: left to choose its video driver, SDL now and then ends up with
  # none on a busy machine.
  export SDL_VIDEODRIVER=x11
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
}

bench_desktop_stop() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wm_pid=""
  xvfb_pid=""
}

bench_cpu_ns() {
  # The first field of each thread's schedstat is its time on a processor in nanoseconds (exact,
  # where /proc/PID/stat counts whole clock ticks).
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}
export -f bench_cpu_ns
