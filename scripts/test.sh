#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UndefinedBehaviorSanitizer, fuzzes
# for a short while, runs the threaded code's tests under ThreadSanitizer and
# then every test. With --quick it leaves out the fuzzing. The tests run even
# when fuzzing found faults; the status is 1 when any part failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz=yes
case ${1-} in
  "") ;;
  --quick) fuzz=no ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
"$root/scripts/setup-debian.sh" test
# JOBS caps the build and test parallelism (default: one per core).
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DMORVASK_SANITIZE=ON >/dev/null
cmake --build "$root/build/asan" -j"$jobs"

export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0

# ---- Fuzzing ------------------------------------------------------------------
# A short bounded run of every libFuzzer target, built with clang in its own
# build directory. A crash, leak, time-out or memory blow-up fails the script.
# The *_worker targets run the C metafile libraries in process, where their
# known faults are contained by the worker process in the program: they run in
# fork mode, and every input they fault on must then pass through the target
# that uses the worker.
fuzz_build="$root/build/fuzz"
build_fuzzers() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Debug \
    -DMORVASK_FUZZ=ON -DMORVASK_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null \
    && cmake --build "$fuzz_build" --target fuzzers -j"$jobs"
}

fuzz_seconds=8
fuzz_options=(-max_total_time=$fuzz_seconds -rss_limit_mb=2048 -timeout=5 -print_final_stats=1)
fuzz_run() {  # target corpus-name strict|findings-only [libFuzzer options...]
  local target=$1 corpus=$2 mode=$3
  shift 3
  local work="$fuzz_build/runs/$target"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings"
  cp "$root/fuzz/corpus/$corpus/"* "$work/corpus/"
  echo "fuzzing $target for ${fuzz_seconds}s"
  (cd "$work" && "$fuzz_build/fuzz/$target" "${fuzz_options[@]}" -artifact_prefix=findings/ "$@" corpus \
    >"$work/log" 2>&1) || [[ $mode == findings-only ]] \
    || { tail -n 60 "$work/log"; echo "FAILED: $target (log: $work/log)"; return 1; }
  grep -E '^stat::number_of_executed_units' "$work/log" || true
}
fuzz_all() {
  local status=0
  # A run-length bitmap of a few bytes may rightly describe a picture of up to
  # maxPicturePixels(), which the decoder then allocates (2 GiB at 4 bytes a
  # pixel): on a virtual machine the system took 9 s to hand over that memory.
  fuzz_run fuzz_bmp fuzz_bmp strict -rss_limit_mb=4096 -timeout=60 || status=1
  fuzz_run fuzz_ico fuzz_ico strict || status=1
  for kind in png tiff jpeg; do
    fuzz_run "fuzz_$kind" "fuzz_$kind" strict || status=1
  done
  for kind in emf wmf; do
    fuzz_run "fuzz_$kind" "fuzz_$kind" strict || status=1
    # In fork mode libFuzzer ends with the status of the faults it ignored, so
    # only its findings decide here.
    fuzz_run "fuzz_${kind}_worker" "fuzz_$kind" findings-only \
      -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1
    findings=("$fuzz_build/runs/fuzz_${kind}_worker/findings/"*)
    if [[ -e "${findings[0]}" ]]; then
      echo "fuzz_${kind}_worker: ${#findings[@]} library fault(s); checking the program contains them"
      "$fuzz_build/fuzz/fuzz_$kind" "${findings[@]}" >"$fuzz_build/runs/fuzz_${kind}_worker/contained.log" 2>&1 \
        || { echo "FAILED: a library fault escaped the worker"; status=1; }
    fi
  done
  return $status
}
fuzz_status=0
if [[ $fuzz == no ]]; then
  echo "fuzzing left out (--quick)"
elif ! build_fuzzers; then
  echo "FAILED: building the fuzzers; running the tests all the same"
  fuzz_status=1
elif ! fuzz_all; then
  echo "FAILED: fuzzing found faults (see above); running the tests all the same"
  fuzz_status=1
fi

# ---- ThreadSanitizer ----------------------------------------------------------
# The code that runs on several threads (the row band runner, the kernels that
# use it, the batch's job runner, the scans' turning) and its tests, built with
# ThreadSanitizer in a folder of their own: a race fails the run.
export QT_QPA_PLATFORM=offscreen
tsan_build="$root/build/tsan"
tsan_status=0
export TSAN_OPTIONS=suppressions=$root/scripts/tsan.supp:halt_on_error=0
if ! { cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=Debug -DMORVASK_TSAN=ON >/dev/null \
       && cmake --build "$tsan_build" -j"$jobs" --target foundation_tests segmentation_tests batch_tests codecs_tests >/dev/null; }; then
  echo "FAILED: building the ThreadSanitizer tests"
  tsan_status=1
else
  for suite in foundation segmentation; do
    ctest --test-dir "$tsan_build/tests/$suite" --output-on-failure -j"$jobs" >"$tsan_build/$suite.log" 2>&1 \
      || { tail -n 80 "$tsan_build/$suite.log"; tsan_status=1; }
  done
  "$tsan_build/tests/batch/batch_tests" --gtest_brief=1 >"$tsan_build/batch.log" 2>&1 \
    || { tail -n 80 "$tsan_build/batch.log"; tsan_status=1; }
  "$tsan_build/tests/codecs/codecs_tests" --gtest_brief=1 --gtest_filter='Paths/Orientation.*:PictureMemory.*' >"$tsan_build/codecs.log" 2>&1 \
    || { tail -n 80 "$tsan_build/codecs.log"; tsan_status=1; }
  if [[ $tsan_status == 0 ]]; then
    echo "ThreadSanitizer: the band runner, kernels, batch and scan turning tests passed"
  else
    echo "FAILED: ThreadSanitizer (logs: $tsan_build/*.log)"
  fi
fi

# ---- Tests --------------------------------------------------------------------
# ctest's summary stays the last line of the output.
ctest_status=0
ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs" || ctest_status=1
exit $((fuzz_status | tsan_status | ctest_status))
