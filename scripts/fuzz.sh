#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, ASan and UBSan in
# build-fuzz and runs each for a bounded time, seeded from the committed
# corpus in fuzz/corpus/. New inputs collect in build-fuzz/corpus/, never in
# the committed one; a crash or broken invariant is kept in
# build-fuzz/artifacts/<fuzzer>/ and fails the run (turn it into a test in
# tests/binaries/BadInputTests.cpp).
#
#   SNARLIX_FUZZ_SECONDS=600  seconds per fuzzer (default 600)
#   SNARLIX_JOBS=N            build jobs (default: all cores)
#   scripts/fuzz.sh [state|preset|audio]   one fuzzer only
#
# Each fuzzer checks that whatever the plug-in takes, its own save gives
# back (take, save, take back). Those faults lie at the intake's bounds of
# nodes and attributes, where the committed seeds "*-at-bound" stand.
# Without them ten minutes found nothing; from them the preset fuzzer
# stepped past a bound after 160 s and after 230 s in two runs (the state
# fuzzer not in five minutes): each fuzzer runs ten minutes by default.
#
# The audio fuzzer's seeds are not committed: the renderer tests' own
# generators (tests/support/HostileAudio.h) write them into build-fuzz/seeds/audio.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${SNARLIX_FUZZ_SECONDS:-600}
case "$seconds" in
    '' | *[!0-9]*)
        echo "fuzz: SNARLIX_FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2
        exit 2
        ;;
esac

fuzzers=(state preset audio)
if [ "$#" -gt 0 ]; then
    case "$1" in
        state | preset | audio) fuzzers=("$1") ;;
        *)
            echo "fuzz: unknown fuzzer '$1' (use state, preset or audio)" >&2
            exit 2
            ;;
    esac
fi

# clang with its sanitizer and libFuzzer runtimes.
scripts/deps.sh clang libclang-rt-14-dev

jobs=${SNARLIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "fuzz: building the fuzzers with clang in build-fuzz ($jobs jobs)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSNARLIX_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target SnarlixStateFuzzer SnarlixPresetFuzzer SnarlixAudioInputFuzzer SnarlixAudioSeeds

. scripts/sanitizers/options.sh

# The preset fuzzer writes preset files: HOME and the XDG folders go to a
# scratch directory, which the fuzzers check before they start.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. scripts/scratch-home.sh
scratch_home "$scratch/home"
export SNARLIX_FUZZ_HOME="$scratch/home"

status=0
for name in "${fuzzers[@]}"; do
    seeds="fuzz/corpus/$name"
    dict=fuzz/snarlix.dict
    case "$name" in
        state) exe=build-fuzz/fuzz/SnarlixStateFuzzer ;;
        preset) exe=build-fuzz/fuzz/SnarlixPresetFuzzer ;;
        audio)
            exe=build-fuzz/fuzz/SnarlixAudioInputFuzzer
            seeds=build-fuzz/seeds/audio
            dict=fuzz/audio.dict
            rm -rf "$seeds"
            build-fuzz/fuzz/SnarlixAudioSeeds "$seeds"
            ;;
    esac
    work="build-fuzz/corpus/$name"
    artifacts="build-fuzz/artifacts/$name"
    mkdir -p "$work" "$artifacts"

    echo "fuzz: running the $name fuzzer for $seconds s"
    if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=1048576 \
        -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$work" "$seeds" >"build-fuzz/$name.log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|new_units_added)' "build-fuzz/$name.log" || true
    else
        status=1
        echo "fuzz: the $name fuzzer found a fault; the input is in $artifacts/" >&2
        grep -E -A25 'ERROR|fuzz invariant broken|runtime error' "build-fuzz/$name.log" | head -60 >&2 || true
    fi
done

if [ "$status" -eq 0 ]; then
    echo "fuzz: no fault found"
fi
exit "$status"
