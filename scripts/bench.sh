#!/usr/bin/env bash
# Runs the benchmarks (not part of the test command): processBlock per mode
# against its floor of bare library calls, N instances on N threads at once,
# then our LV2 beside Debian's LV2 distortions on a 60-second clip. Tables go
# to stdout and build/bench-results/.
# "scripts/bench.sh engine" and "scripts/bench.sh threads" run one part only.
set -euo pipefail
part=${1:-all}
cd "$(dirname "$0")/.."

case "$part" in
    all | engine | threads) ;;
    *)
        echo "bench: unknown part '$part' (use engine, threads or nothing for all)" >&2
        exit 2
        ;;
esac
# Google Benchmark, and for the peers Debian's own LV2 packages.
if [ "$part" = all ]; then
    scripts/deps.sh libbenchmark-dev mda-lv2 calf-plugins guitarix-lv2 swh-lv2
else
    scripts/deps.sh libbenchmark-dev
fi
cmake -S . -B build -DSNARLIX_BENCHMARKS=ON >/dev/null
scripts/build.sh >/dev/null

results=build/bench-results
mkdir -p "$results"

# Nothing may touch the real user's folders: the processor creates its
# preset folder, JUCE's LV2 host writes a resource folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. scripts/scratch-home.sh
scratch_home "$scratch/home"

echo "bench: machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
# One core for every measurement (SNARLIX_BENCH_CPU picks it; default the
# last one this process may use), so the runs compared are on the same core.
cpu=${SNARLIX_BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/.*[,-]//')}
pin="taskset -c $cpu"
echo "bench: pinned to CPU $cpu; the machine may be shared, so compare ratios taken in one run"

if [ "$part" = all ] || [ "$part" = engine ]; then
echo "bench: engine against its floor, interleaved pair by pair on one core"
$pin build/bench/snarlix-bench --interleaved=101 | tee "$results/engine-interleaved.md"

echo
echo "bench: engine against its floor, each row on its own (median of 5)"
$pin build/bench/snarlix-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/engine.json" --benchmark_out_format=json >"$results/engine.txt"
python3 - "$results/engine.json" <<'PY' | tee "$results/engine.md"
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    kind, mode, block = b["run_name"].split("/")[:3]
    rows[(kind, mode, int(block))] = (b["ns_per_sample"] * 1e9, b["x_realtime"])
print("| mode | block | engine ns/sample | scalar-call engine ns/sample | floor ns/sample | engine / floor | floor + scope ns/sample | engine / (floor + scope) | shaping alone ns/sample | engine x realtime |")
print("|---|---|---|---|---|---|---|---|---|---|")
cell = lambda v: f"{v:.2f}" if v is not None else "-"
ratio = lambda a, b: f"{a / b:.3f}" if a is not None and b is not None else "-"
for mode in ("crunch", "potato", "hiss", "bypass"):
    for block in (64, 512):
        engine = rows.get(("engine", mode, block))
        if engine is None:
            continue
        scalar = rows.get(("engine-scalar", mode, block), (None,))[0]
        floor = rows.get(("floor", mode, block), (None,))[0]
        scoped = rows.get(("floor+scope", mode, block), (None,))[0]
        shape = rows.get(("shape", mode, block), (None,))[0]
        print(f"| {mode} | {block} | {engine[0]:.2f} | {cell(scalar)} | {cell(floor)} | {ratio(engine[0], floor)} | {cell(scoped)} | {ratio(engine[0], scoped)} | {cell(shape)} | {engine[1]:.0f} |")
for block in (64, 512):
    push = rows.get(("push", "scope", block))
    if push:
        print(f"\nThe oscilloscope push alone, blocks of {block}: {push[0]:.2f} ns/sample")
PY
fi

if [ "$part" = all ] || [ "$part" = threads ]; then
    echo
    echo "bench: N instances on N threads at once"
    build/bench/snarlix-bench-threads 20000 | tee "$results/threads.md"
fi

[ "$part" = all ] || exit 0

echo
echo "bench: LV2 peers on a 20-second stereo clip, interleaved rounds on one core"
python3 scripts/make-demo-clip.py --seconds 20 "$results/clip20.wav"
# Ours first, then the system's peers (JUCE's LV2 hosting searches LV2_PATH
# alone where it is set).
LV2_PATH="$(pwd)/build/Snarlix_artefacts/Release/LV2:/usr/lib/lv2" \
    $pin build/bench/snarlix-lv2-peers "$results/clip20.wav" 15 2>"$results/peers.log" | tee "$results/peers.md"
