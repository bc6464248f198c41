#!/usr/bin/env bash
# Exploratory fuzzing, outside the CI: every fuzz target at once, each for a
# fixed time from new random seeds, with a number of workers per target
# sharing one corpus. The CI's fuzz stage (scripts/test.sh) runs a fixed
# number of inputs from a fixed seed instead, so that its work does not
# depend on the machine; this looks further. Whatever this finds (crashes,
# leaks, hangs, inputs using too much memory) joins the target's seed
# corpus, tests/fuzz/corpus/<target>/, once it is fixed, so that the CI
# replays it.
#
#   scripts/fuzz-explore.sh [seconds per target] [workers per target] [target...]
#
# Defaults: 900 seconds, 2 workers, every target. Builds build-fuzz/ first
# (clang, as scripts/test.sh does). Each target's new corpus, worker logs
# and findings land in build-fuzz/explore/<target>/; the summary prints the
# inputs each target ran, its rate per second and its findings.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${1:-900}"
workers="${2:-2}"
shift $(( $# < 2 ? $# : 2 ))

export OPENBLAS_NUM_THREADS=1
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for source in tests/fuzz/*_fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_FUZZ=ON \
    -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

# The workers of a target share its corpus folder (libFuzzer reloads it
# every second), each from a random seed of its own. They run in tests/fuzz:
# the state blocks name sounds by paths relative to it.
explore="$root/build-fuzz/explore"
cd "$root/tests/fuzz"
pids=()
for target in "${targets[@]}"; do
    out="$explore/$target"
    rm -rf "$out"
    mkdir -p "$out/corpus" "$out/artifacts"
    for ((w = 0; w < workers; ++w)); do
        "$root/build-fuzz/tests/fuzz/$target" -seed=0 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$out/corpus" "$root/tests/fuzz/corpus/$target" \
            > "$out/worker-$w.log" 2>&1 &
        pids+=($!)
    done
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done

status=0
for target in "${targets[@]}"; do
    out="$explore/$target"
    runs="$(awk '/^stat::number_of_executed_units:/ { n += $NF } END { print n + 0 }' "$out"/worker-*.log)"
    rate="$(awk '/^stat::average_exec_per_sec:/ { n += $NF } END { print n + 0 }' "$out"/worker-*.log)"
    findings="$(find "$out/artifacts" -type f | wc -l)"
    printf '%-20s %s inputs, %s per second over %s workers, %s findings\n' "$target" "$runs" "$rate" "$workers" "$findings"
    if [ "$findings" -ne 0 ]; then
        status=1
        find "$out/artifacts" -type f
    fi
done
exit "$status"
