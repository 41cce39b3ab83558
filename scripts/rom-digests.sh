#!/usr/bin/env bash
# Prints the two build settings that name a cartridge image as the supported one:
#   -DBMK_ROM_XXH3=0x...ull -DBMK_ROM_SHA1=...
# taken from the image in cartridge byte order (padded with zero bytes to a multiple of
# four, as the program checks it), whether the file is a .z64, .v64 or .n64 image. Use:
#   bash scripts/build.sh $(bash scripts/rom-digests.sh path/to/rom.z64)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "Usage: $0 path/to/rom" >&2
  exit 2
fi
exec python3 - "$1" <<'PY'
import ctypes, ctypes.util, hashlib, os, stat, sys

path = sys.argv[1]
try:
    if not stat.S_ISREG(os.stat(path).st_mode):
        sys.exit(f"{path} is not a regular file")
    with open(path, "rb") as f:
        image = bytearray(f.read())
except OSError as e:
    sys.exit(f"Can't read {path}: {e.strerror}")
if not image:
    sys.exit(f"{path} is empty")
image += bytes(-len(image) % 4)
head = bytes(image[:4])
order = {b"\x80\x37\x12\x40": (0, 1, 2, 3),  # .z64: cartridge order
         b"\x37\x80\x40\x12": (1, 0, 3, 2),  # .v64: 16-bit units swapped
         b"\x40\x12\x37\x80": (3, 2, 1, 0)}  # .n64: 32-bit little-endian
if head not in order:
    sys.exit(f"{path} is not an N64 ROM")
cartridge = bytearray(len(image))
for to, source in enumerate(order[head]):
    cartridge[to::4] = image[source::4]

try:
    xxhash = ctypes.CDLL("libxxhash.so.0")  # Debian's libxxhash0
except OSError:
    xxhash = ctypes.CDLL(ctypes.util.find_library("xxhash") or "libxxhash.so")
xxhash.XXH3_64bits.restype = ctypes.c_uint64
xxhash.XXH3_64bits.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
data = bytes(cartridge)
print(f"-DBMK_ROM_XXH3=0x{xxhash.XXH3_64bits(data, len(data)):016x}ull")
print(f"-DBMK_ROM_SHA1={hashlib.sha1(data).hexdigest()}")
PY
