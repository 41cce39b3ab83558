#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each build in its own folder:
#   - AddressSanitizer with UndefinedBehaviorSanitizer: every test (${BMK_ASAN_DIR:-build-asan});
#   - ThreadSanitizer: the tests of the threaded areas, the OS layer, the runtime's part that
#     drives it, the translated routines on it and the renderer's GPU side (upload threads,
#     the texture cache's upload and stream threads, the mod manager's save thread, game
#     threads ended inside live-generated code)
#     (${BMK_TSAN_DIR:-build-tsan}).
# Every report ends the test that caused it, so a clean run means no report at all.
# `bash scripts/sanitize.sh asan` or `... tsan` runs only one of the two.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1

JOBS="$(nproc)"
WHICH="${1:-all}"
ASAN_DIR="${BMK_ASAN_DIR:-build-asan}"
TSAN_DIR="${BMK_TSAN_DIR:-build-tsan}"
TSAN_LABELS='^(n64os|runtime_os|translated_os|renderer_gpu|renderer_interpolation|renderer_fbrender|renderer_textures|renderer_raster|renderer_replacements|renderer_queues|renderer_inspector|renderer_app|renderer_rendering|mods|Z64Ediviv)$'

# Each test executable runs as eight shards, each shard's tests in one process: an
# instrumented executable takes most of a second to start, which a process per test would
# pay thousands of times. The long end-to-end runs stay one test each.
# The trees are built for their reports, not for a debugger: line tables only (-g1), which
# the reports' stack traces need, and the tests' own files at -O1, the program's code staying
# at -O2. With full debug information, and the tests' files at -O2, an instrumented compile of
# most files took about twice as long (a CI run from an empty compiler cache builds both
# trees); the benchmarks are left out of both.
configure() {  # <folder> <sanitizer flags>
  local dir="$1" flags="$2 -fno-omit-frame-pointer"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMK_BUILD_BENCH=OFF -DBMK_TEST_SHARDS=8 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DBMK_TEST_COMPILE_OPTIONS="-O1" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
}

if [ "$WHICH" = all ] || [ "$WHICH" = asan ]; then
  echo "[sanitize] AddressSanitizer and UndefinedBehaviorSanitizer: every test ($ASAN_DIR)"
  configure "$ASAN_DIR" "-fsanitize=address,undefined -fno-sanitize-recover=all"
  # The options hold for the test discovery of the build as well. Leak checking stays off:
  # the graphics driver and SDL keep process-lifetime allocations that are not the project's.
  # The quarantine of freed memory is 32 MB, not 256: with the default a program run's heap
  # grows past 2 GB (the software driver frees and allocates a frame's worth at a time) and
  # holds 3-4.6 GB in all; with 32 MB it holds about 1.4 GB.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:strict_string_checks=1:quarantine_size_mb=32"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  cmake --build "$ASAN_DIR" --parallel "$JOBS"
  ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$JOBS" --timeout 1200
fi

if [ "$WHICH" = all ] || [ "$WHICH" = tsan ]; then
  echo "[sanitize] ThreadSanitizer: labels n64os, runtime_os, translated_os, renderer_gpu, renderer_interpolation, renderer_fbrender, renderer_textures, renderer_raster, renderer_replacements, renderer_queues, renderer_inspector, renderer_app, renderer_rendering, mods, Z64Ediviv ($TSAN_DIR)"
  configure "$TSAN_DIR" "-fsanitize=thread"
  # Game threads that the tests leave parked are not joined (the OS layer never joins
  # them either), so thread leaks are not reports.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0:suppressions=$PWD/scripts/tsan.supp"
  cmake --build "$TSAN_DIR" --parallel "$JOBS" --target test_n64os test_runtime_os test_translated_os test_renderer_gpu test_renderer_interpolation test_renderer_fbrender \
    test_renderer_textures test_renderer_raster test_renderer_replacements test_renderer_queues test_renderer_inspector test_renderer_app test_renderer_rendering test_mods test_shell test_Z64Ediviv
  ctest --test-dir "$TSAN_DIR" --output-on-failure --parallel "$JOBS" --timeout 1200 -L "$TSAN_LABELS"
  # The shell's threaded parts: the capture hand-over, the write watch, the pointer-check
  # thread, the renderer bridge with the renderer's threads behind it, the menus' drawing
  # beside another thread's ImGui context, and the log file's drain thread.
  (cd "$TSAN_DIR/tests/src" && timeout 1200 ./test_shell \
    --gtest_filter='FrameRoadTest.*:ValueWatchTest.*:ScreenCaptureTest.*:WriteWatchTest.*:PointerCheckTest.*:RendererBridgeTest.*:MenuRenderingTest.*:LogFileTest.*:RequestsTest.*:StepRunnerTest.*:WindowTest.*')
fi
