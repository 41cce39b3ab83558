#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libsdl2-dev libimgui-dev nlohmann-json3-dev libfmt-dev libstb-dev
  zlib1g-dev libzip-dev zipcmp zipmerge ziptool libzstd-dev libxxhash-dev libconcurrentqueue-dev
  libvulkan-dev vulkan-tools vulkan-validationlayers mesa-vulkan-drivers
  glslang-tools glslang-dev spirv-tools spirv-headers libshaderc-dev glslc directx-headers-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libunwind-dev libdw-dev
  libasmjit-dev
  xvfb xauth weston openbox
  zenity
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "[setup] installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
