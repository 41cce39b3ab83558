#pragma once
// Files whose permissions deny the open, for tests that run as root too: root overrides
// file permissions through two capabilities, which a child process can give up.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testkit {

// Gives up the capabilities that let this process read and write files their permissions
// deny (effective and permitted, so nothing it starts has them either). A process
// without them gets "Permission denied" as any user would. False when the system refused.
inline bool give_up_file_permission_override() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    constexpr unsigned kOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~kOverride;
    data[0].permitted &= ~kOverride;
    data[0].inheritable &= ~kOverride;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace testkit
