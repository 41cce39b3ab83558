#pragma once
// The process's memory mappings as /proc/self/maps lists them: the permissions of the
// mapping that holds an address, and whether any mapping is writable and executable.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace Z64Ediviv::testing {

struct ProcessMaps {
    std::string perms_at;  // e.g. "r-xp"; empty when no mapping holds the address
    bool any_writable_executable = false;
};

inline ProcessMaps read_process_maps(uintptr_t address) {
    ProcessMaps m;
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        unsigned long lo = 0, hi = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3) continue;
        if (perms[1] == 'w' && perms[2] == 'x') m.any_writable_executable = true;
        if (address >= lo && address < hi) m.perms_at = perms;
    }
    return m;
}

}  // namespace Z64Ediviv::testing
