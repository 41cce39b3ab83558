#!/usr/bin/env bash
# Runs chosen tests over and over, several at once, beside busy loops, to find faults that
# show only now and then on a loaded machine. Run by hand; CI does not run it.
#
#   bash scripts/stress.sh [options] BINARY [GTEST_FILTER [ARG...]]
#       a test executable with one filter and further arguments (--gtest_repeat=N, ...)
#   bash scripts/stress.sh [options] -R REGEX
#       tests of the build, through ctest
#
#   -n N        runs in all (default 20)
#   -j K        runs at a time (default 4)
#   -b B        busy loops beside them, or "cores" for one per core (default 0)
#   -t SECONDS  a run still going after this long is killed and fails (default 1200)
#   -g SECONDS  a run still going after this long gets a thread dump of each of its
#               processes (gdb) in its folder, once (default: none)
#   -d DIR      build folder for -R (default build)
#   -o FILE     results file (default stress-YYYYmmdd-HHMMSS.tsv in the current folder)
#   -k          keep the folders of runs that passed too
#
# Each run has a folder of its own (its TMPDIR: the tests put their files under it) holding
# its output; folders of failed runs are kept next to the results file. The results file
# has one line per run: index, result, exit status, wall seconds, the 1-minute load average
# at its start and end, and the folder. A summary follows on stdout.
set -uo pipefail

usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

runs=20 jobs=4 busy=0 limit=1200 dump_after=0 build=build results="" keep=0 regex=""
while getopts "n:j:b:t:g:d:o:kR:h" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) busy="$OPTARG" ;;
    t) limit="$OPTARG" ;;
    g) dump_after="$OPTARG" ;;
    d) build="$OPTARG" ;;
    o) results="$OPTARG" ;;
    k) keep=1 ;;
    R) regex="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))

binary="" filter="" extra=()
if [ -z "$regex" ]; then
  [ $# -ge 1 ] || usage
  binary="$(realpath -e "$1" 2>/dev/null)" || { echo "stress: no such test executable: $1" >&2; exit 2; }
  [ -x "$binary" ] || { echo "stress: not executable: $binary" >&2; exit 2; }
  filter="${2:-*}"
  shift $(($# < 2 ? $# : 2))
  extra=("$@")
else
  [ $# -eq 0 ] || usage
  build="$(realpath -e "$build" 2>/dev/null)" || { echo "stress: no build folder: $build" >&2; exit 2; }
fi
[ "$busy" = cores ] && busy="$(nproc)"
for n in "$runs" "$jobs" "$busy" "$limit" "$dump_after"; do
  case "$n" in ''|*[!0-9]*) echo "stress: not a number: $n" >&2; exit 2 ;; esac
done
[ "$jobs" -ge 1 ] && [ "$runs" -ge 1 ] || { echo "stress: -n and -j must be at least 1" >&2; exit 2; }
if [ "$dump_after" -gt 0 ] && ! command -v gdb >/dev/null; then
  echo "stress: -g needs gdb" >&2; exit 2
fi

results="${results:-stress-$(date +%Y%m%d-%H%M%S).tsv}"
: >"$results" || exit 2
results="$(realpath "$results")"
top="$(mktemp -d "${TMPDIR:-/tmp}/bmk-stress.XXXXXX")"

busy_pids=()
run_pids=()
cleanup() {
  local p f
  for f in "$top"/group-*; do [ -f "$f" ] && kill -KILL -- "-$(cat "$f")" 2>/dev/null; done
  for p in "${run_pids[@]}" "${busy_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

load1() { cut -d' ' -f1 /proc/loadavg; }

# Thread dumps of every process of a run's process group.
dump_threads() {  # <group> <folder>
  local pid
  for pid in $(pgrep -g "$1"); do
    {
      echo "=== $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
      timeout 120 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>&1
    } >>"$2/threads.txt"
  done
}

# Whether a process has ended (a child not yet waited for stays as a zombie).
ended() {  # <pid>
  local state
  state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)"
  [ -z "$state" ] || [ "$state" = Z ]
}

# One run, in a process group of its own so that it and its children can be found and
# ended together.
run_one() {  # <index>
  local i="$1" dir start end status result load_start
  dir="$(mktemp -d "$top/run-$i.XXXX")"
  load_start="$(load1)"
  start="$(date +%s.%N)"
  if [ -n "$regex" ]; then
    (cd "$dir" && exec setsid env TMPDIR="$dir" ctest --test-dir "$build" -R "$regex" --output-on-failure) \
      >"$dir/output.txt" 2>&1 &
  else
    (cd "$dir" && exec setsid env TMPDIR="$dir" "$binary" --gtest_filter="$filter" "${extra[@]}") >"$dir/output.txt" 2>&1 &
  fi
  local group=$! dumped=0
  echo "$group" >"$top/group-$i"
  while ! ended "$group"; do
    sleep 0.2
    local waited
    waited="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%d", b - a }')"
    if [ "$dump_after" -gt 0 ] && [ "$dumped" = 0 ] && [ "$waited" -ge "$dump_after" ]; then
      dumped=1
      dump_threads "$group" "$dir"
    fi
    if [ "$waited" -ge "$limit" ]; then
      echo "stress: killed after $limit s" >>"$dir/output.txt"
      kill -KILL -- "-$group" 2>/dev/null
      break
    fi
  done
  wait "$group" 2>/dev/null
  status=$?
  end="$(date +%s.%N)"
  rm -f "$top/group-$i"
  result=pass
  [ "$status" -eq 0 ] || result=fail
  if [ "$result" = pass ] && [ "$keep" = 0 ]; then
    rm -rf "$dir"
    dir=-
  else
    local kept
    kept="$(dirname "$results")/$(basename "$dir")"
    mv "$dir" "$kept" && dir="$kept"
  fi
  printf '%d\t%s\t%d\t%s\t%s\t%s\t%s\n' "$i" "$result" "$status" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "$load_start" "$(load1)" "$dir" >>"$results"
  echo "run $i: $result ($status)"
}

for ((n = 0; n < busy; ++n)); do
  ( while :; do :; done ) &
  busy_pids+=($!)
done

what="${regex:+ctest -R $regex}"
what="${what:-$(basename "$binary") --gtest_filter=$filter${extra[*]:+ ${extra[*]}}}"
echo "stress: $what, $runs runs, $jobs at a time, $busy busy loops; results in $results"
began="$(date +%s)"
for ((i = 1; i <= runs; ++i)); do
  while [ "$(jobs -rp | wc -l)" -ge $((jobs + busy)) ]; do wait -n 2>/dev/null || true; done
  run_one "$i" &
  run_pids+=($!)
done
for p in "${run_pids[@]}"; do wait "$p" 2>/dev/null; done
run_pids=()

awk -F'\t' -v what="$what" -v wall="$(($(date +%s) - began))" '
  { n++; if ($2 == "pass") pass++; else { fail++; failed = failed " " $1 }
    t += $4; if (n == 1 || $4 < tmin) tmin = $4; if ($4 > tmax) tmax = $4; l += $5 + $6 }
  END {
    printf "%s: %d runs, %d passed, %d failed%s\n", what, n, pass, fail, fail ? " (runs" failed ")" : ""
    if (n) printf "time per run: %.1f s mean, %.1f min, %.1f max; load average %.1f mean; %d s in all\n",
                  t / n, tmin, tmax, l / (2 * n), wall
  }' "$results"
