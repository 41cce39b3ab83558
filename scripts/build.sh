#!/usr/bin/env bash
# Configures and builds everything into ${BMK_BUILD_DIR:-build} (Ninja, ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BMK_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Let clones in other folders (CI) hit the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
