#!/usr/bin/env bash
# Configures and builds everything into ${BMK_BUILD_DIR:-build} (Ninja, ccache).
# Arguments go on to CMake's configure step, except `--target NAME` (or `--target=NAME`,
# as often as wanted), which builds only that target and what it needs: `--target bmk`
# is the program alone, without the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BMK_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Let clones in other folders (CI) hit the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
configure_args=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "$0: --target needs a target name" >&2
        exit 2
      fi
      targets+=(--target "$2")
      shift 2
      ;;
    --target=*)
      if [ -z "${1#--target=}" ]; then
        echo "$0: --target needs a target name" >&2
        exit 2
      fi
      targets+=(--target "${1#--target=}")
      shift
      ;;
    *)
      configure_args+=("$1")
      shift
      ;;
  esac
done
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${configure_args[@]+"${configure_args[@]}"} >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${targets[@]+"${targets[@]}"}
