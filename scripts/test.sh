#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds both programs twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole suite on each. Every
# build option the suite relies on is set here, so nothing left in a build folder's cache
# by an earlier configure changes what is tested; a build that runs no test fails.
set -euo pipefail
# Under an empty environment (env -i) bash's default PATH is not exported, and the tools
# started below would find nothing: give them the standard one.
[[ $(declare -p PATH 2>/dev/null) == "declare -x"* ]] || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# What building and testing need; the benchmarks' lists (bench*.txt) are installed by the
# benchmarks themselves, or by scripts/setup.sh with no argument.
bash scripts/setup.sh build speech-engine text-engine tests fuzzing packaging
jobs=$(nproc)

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TESTS=ON -DVQ_SANITIZE=OFF -DVQ_FUZZ=OFF
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# A few seconds of every fuzz target (clang, libFuzzer) from its committed corpus.
FUZZ_PARALLEL=$(( jobs < 4 ? jobs : 4 )) bash tests/fuzz/run.sh 5

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVQ_TESTS=ON -DVQ_SANITIZE=ON -DVQ_FUZZ=OFF
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

# The installed programs run from a fresh prefix, started from another folder.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null
request=$(printf '{"image":"%s"}' "$(base64 -w0 tests/end_to_end/schemas/fixtures/two_lines.png)")
meeting=$top/samples/meeting.wav
cd /
status=$("$prefix/bin/Velloran" status)
installed=$("$prefix/bin/Velloran" install)
# The transcription runs in the installed decoder helper, found beside the installed Velloran.
transcript=$("$prefix/bin/Velloran" transcribe --input "$meeting")
words=$(printf '%s' "$request" | "$prefix/bin/Quistra")
echo "installed Velloran status: $status"
echo "installed Velloran install: $installed"
echo "installed Velloran transcribe: ${transcript:0:120}..."
echo "installed Quistra: ${words:0:120}..."
grep -q '"installed":true' <<<"$status"
grep -q '"installed":true' <<<"$installed"
grep -q '"segments":\[{' <<<"$transcript"
grep -q '"text":"Quarterly"' <<<"$words"
