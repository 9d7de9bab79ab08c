#!/usr/bin/env bash
# Builds the fuzz targets in their own build folder (clang, libFuzzer, ASan + UBSan) and
# runs each for the given time, several at once, then reports executions and findings.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_PARALLEL (targets
# running at once, default 5), FUZZ_WORK (working corpora and findings, default
# $FUZZ_BUILD/fuzz-work). The committed seed corpus in tests/fuzz/corpus/TARGET is only
# read; new inputs go to the working corpus. A finding is a file crash-*, leak-*,
# timeout-* or oom-* in the target's findings folder: copy it into
# tests/fuzz/regressions/TARGET/ once fixed, so the ordinary suite replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:?usage: tests/fuzz/run.sh SECONDS [TARGET...]}
shift
build=${FUZZ_BUILD:-$top/build-fuzz}
work=${FUZZ_WORK:-$build/fuzz-work}
parallel=${FUZZ_PARALLEL:-5}

mkdir -p "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVQ_FUZZ=ON -DVQ_TESTS=ON -DVQ_SANITIZE=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_targets -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$build/bin" && ls -- *_fuzzer | sed 's/_fuzzer$//' | sort)
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target was built in $build/bin"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {  # run_one TARGET: one fuzzing session, log in $work/TARGET/log
  local name=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  local options=()
  [ -f "$top/tests/fuzz/options/$name.options" ] && mapfile -t options < <(grep -v '^#' "$top/tests/fuzz/options/$name.options")
  [ -f "$top/tests/fuzz/dictionaries/$name.dict" ] && options+=("-dict=$top/tests/fuzz/dictionaries/$name.dict")
  local seeds=()
  [ -d "$top/tests/fuzz/corpus/$name" ] && seeds+=("$top/tests/fuzz/corpus/$name")
  [ -d "$top/tests/fuzz/regressions/$name" ] && seeds+=("$top/tests/fuzz/regressions/$name")
  "$build/bin/${name}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "${options[@]}" \
    "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || true
}

pids=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  echo "fuzzing $name for ${seconds}s"
  run_one "$name" &
  pids+=($!)
done
wait

printf '\n%-24s %14s %10s %8s  %s\n' target executions exec/s corpus findings
status=0
for name in "${targets[@]}"; do
  dir=$work/$name
  runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
  speed=$(grep -ho 'stat::average_exec_per_sec: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  findings=$(find "$dir/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  count=$(printf '%s' "$findings" | grep -c . || true)
  printf '%-24s %14s %10s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$corpus" "$count"
  if [ "$count" -gt 0 ]; then
    status=1
    printf '%s\n' "$findings" | sed 's/^/    /'
  fi
done
exit $status
