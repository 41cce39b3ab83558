// The one line printed when a pack file is larger than the file systems read.
#pragma once

#include "prism/replacements/file_system.h"

#include <cstdio>
#include <string>

namespace Prism {

inline void reportOversizedPackFile(const std::string& path, uint64_t size) {
    std::fprintf(stderr, "Pack file %s holds %llu bytes, more than the %llu that are read; it is skipped.\n",
                 path.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxPackFileSize));
}

}  // namespace Prism
