#!/usr/bin/env bash
# Fresh machine to running program: installs packages, builds, starts bmk with the
# arguments given (for example a ROM path).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${BMK_BUILD_DIR:-build}/src/bmk" "$@"
