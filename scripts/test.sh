#!/usr/bin/env bash
# Builds everything and runs every test, then runs the tests again under the
# sanitizers and fuzzes the inputs that come from outside:
#   1. Release build (build/): every test, then the VST3 format's own
#      validators (Steinberg's VST3 validator and pluginval, from the shared
#      tools folder beside the repository, or SORVANE_VALIDATORS) on the
#      built plug-in. The tests labelled "gui" open windows: every ctest run
#      here goes through scripts/with-xvfb.sh, which gives it a private X
#      server on a free display.
#   2. AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/): every test.
#   3. ThreadSanitizer (build-tsan/): the tests labelled "threads" (worker
#      thread, audio thread and message thread together, and the engine's
#      own worker threads).
#   4. libFuzzer with clang (build-fuzz/): each fuzz target replays its seed
#      corpus (tests/fuzz/corpus/<target>/) and then runs a fixed number of
#      fuzzed inputs from a fixed seed, the same on every machine.
#      (Exploratory fuzzing from new seeds: scripts/fuzz-explore.sh.)
# Any failing test, validator, sanitizer report and any fuzzer crash, leak or
# hang fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="$(nproc)"
# The fuzz stage does the same work on every machine: each target runs this
# many fuzzed inputs (libFuzzer's -runs) from the fixed seed 1, not for a
# time, so a slower or busier machine takes longer instead of fuzzing less.
# Each number takes a target about 60 s on an idle 8-core machine with the
# three targets running at once. Every input that once broke a reader is in
# its target's seed corpus and is replayed by every run.
declare -A fuzz_runs=(
    [sound_file_fuzz]=40000
    [state_fuzz]=44000
    [state_matrix_fuzz]=1700000
)
fuzz_seed=1
# Memory per fuzz target. An input of a few hundred bytes that makes a reader
# allocate gigabytes (a chunk claiming more than the file holds) is a
# finding, so the limit is well below what the machine would tolerate.
fuzz_rss_mb=2048

# Every ctest run's output is kept so that the last line can sum them up.
ctest_log="$(mktemp)"
trap 'rm -f "$ctest_log"' EXIT

step() { printf '\n==== %s ====\n' "$*"; }

# OpenBLAS's own thread pool is not built with the sanitizers; the engine's
# products are small enough in the tests to run on the calling thread.
export OPENBLAS_NUM_THREADS=1

# What the leak checker is told to leave alone (FFTW's caches, which live as
# long as the process: see the file).
lsan_options="suppressions=$root/tests/lsan.supp:print_suppressions=0"

step "Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
scripts/with-xvfb.sh ctest --test-dir build --output-on-failure -j"$jobs" 2>&1 | tee -a "$ctest_log"

step "Plug-in validators on the Release VST3"
# A plug-in that a host's scan or the format's conformance suite rejects is
# as broken as one that fails a test; validate.sh runs both validators and
# prints one line per run.
validators="${SORVANE_VALIDATORS:-}"
if [ -z "$validators" ]; then
    for candidate in "$root/../shared/tools/validators" "$root/../../shared/tools/validators"; do
        if [ -f "$candidate/validate.sh" ]; then
            validators="$(cd "$candidate" && pwd)"
            break
        fi
    done
fi
validator_runs=0
validator_failures=0
validator_out="$root/build/validators"
rm -rf "$validator_out"
mkdir -p "$validator_out"
if [ -z "$validators" ] || [ ! -f "$validators/validate.sh" ]; then
    # A machine without the validators (they are not part of the
    # repository) still runs every test; the line says what was left out.
    echo "Plug-in validators skipped: none found (shared/tools/validators beside the repository; set SORVANE_VALIDATORS)"
else
    validate_rc=0
    bash "$validators/validate.sh" "$root/build/plugin/Sorvane_artefacts/Release/VST3/Sorvane.vst3" \
        "$validator_out" > "$validator_out/summary.txt" 2>&1 || validate_rc=$?
    cat "$validator_out/summary.txt"
    validator_runs=$(grep -c -E ' (passed|FAILED|skipped)' "$validator_out/summary.txt" || true)
    validator_failures=$(grep -c -E ' (FAILED|skipped)' "$validator_out/summary.txt" || true)
    if [ "$validate_rc" -ne 0 ] && [ "$validator_failures" -eq 0 ]; then
        validator_runs=$((validator_runs + 1))
        validator_failures=1
    fi
    [ "$validator_failures" -eq 0 ] || echo "Validator logs: $validator_out"
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_SANITIZE=ON -DSORVANE_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="$lsan_options"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The window tests take the real pointer and keyboard through an X server,
# and a sanitized program under a fully loaded machine answers its X events
# late enough to lose some: they run after the others, half as many at once.
scripts/with-xvfb.sh ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE gui 2>&1 | tee -a "$ctest_log"
scripts/with-xvfb.sh ctest --test-dir build-asan --output-on-failure -j"$(( (jobs + 1) / 2 ))" -L gui 2>&1 | tee -a "$ctest_log"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

step "ThreadSanitizer build and threaded tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TSAN=ON -DSORVANE_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target processor_tests engine_tests editor_tests
# The editor's threaded tests build windows' components; without a server of
# their own JUCE would open display :0, whatever runs there.
TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4" \
    scripts/with-xvfb.sh ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads 2>&1 | tee -a "$ctest_log"

step "libFuzzer build"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_FUZZ=ON \
    -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF
fuzz_targets=()
for source in tests/fuzz/*_fuzz.cpp; do
    fuzz_targets+=("$(basename "$source" .cpp)")
done
cmake --build build-fuzz -j"$jobs" --target "${fuzz_targets[@]}"

step "Fuzzing: corpus replay, then a fixed number of inputs per target from seed ${fuzz_seed}"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="$lsan_options"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
work="$root/build-fuzz/work"
rm -rf "$work"
mkdir -p "$work"
status=0
pids=()
for target in "${fuzz_targets[@]}"; do
    runs="${fuzz_runs[$target]:-}"
    if [ -z "$runs" ]; then
        echo "No number of fuzzed inputs for $target in scripts/test.sh"
        exit 1
    fi
    (
        set -e
        seeds="$root/tests/fuzz/corpus/$target"
        mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
        # The state blocks name sounds by paths relative to tests/fuzz.
        cd "$root/tests/fuzz"
        "$root/build-fuzz/tests/fuzz/$target" -runs=0 -timeout=60 -rss_limit_mb="$fuzz_rss_mb" \
            -artifact_prefix="$work/$target/artifacts/" "$seeds" \
            > "$work/$target/replay.log" 2>&1
        # As little as possible that depends on time steers the run: no
        # corpus reload from disk, coverage by edges alone (the hit counts of
        # polling loops vary with the machine's speed) and no mutations from
        # compared values (threads compare times and counters). What remains
        # is which edges the worker threads take on a given machine: two
        # runs fuzz the same inputs for the first few hundred, then may part.
        "$root/build-fuzz/tests/fuzz/$target" -runs="$runs" -seed="$fuzz_seed" -reload=0 -use_counters=0 -use_cmp=0 \
            -timeout=60 -rss_limit_mb="$fuzz_rss_mb" -print_final_stats=1 \
            -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" "$seeds" \
            > "$work/$target/fuzz.log" 2>&1
    ) &
    pids+=($!)
done
for i in "${!fuzz_targets[@]}"; do
    target="${fuzz_targets[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(awk '/^stat::number_of_executed_units:/ { print $NF; exit }' "$work/$target/fuzz.log")"
        rate="$(awk '/^stat::average_exec_per_sec:/ { print $NF; exit }' "$work/$target/fuzz.log")"
        added="$(awk '/^stat::new_units_added:/ { print $NF; exit }' "$work/$target/fuzz.log")"
        printf '%-20s corpus replayed, fuzzed: %s inputs (%s new in the corpus), %s per second\n' \
            "$target" "${runs:-?}" "${added:-?}" "${rate:-?}"
    else
        status=1
        printf '%-20s FAILED; log and inputs in %s\n' "$target" "$work/$target"
        tail -n 60 "$work/$target/fuzz.log" 2>/dev/null || tail -n 60 "$work/$target/replay.log"
    fi
done

# One closing line over the three test runs (Release, ASan+UBSan, TSan),
# each validator run counted as one test.
read -r total failed < <(awk '/tests failed out of/ { failed += $4; total += $NF } END { print total + 0, failed + 0 }' "$ctest_log")
total=$((total + validator_runs))
failed=$((failed + validator_failures))
[ "$status" -eq 0 ] || failed=$((failed + 1))
[ "$validator_failures" -eq 0 ] || status=1
printf '\ntests: %d passed, %d failed\n' "$((total - failed))" "$failed"
exit "$status"
