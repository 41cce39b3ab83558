#include "rhi_testing/vulkan_env.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rhi_testing {

bool useSoftwareVulkanDriver() {
    const char* candidates[] = {
        "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
        "/usr/share/vulkan/icd.d/lvp_icd.aarch64.json",
        "/usr/share/vulkan/icd.d/lvp_icd.json",
    };
    for (const char* path : candidates) {
        struct stat st;
        if (stat(path, &st) == 0) {
            setenv("VK_ICD_FILENAMES", path, 1);
            setenv("VK_DRIVER_FILES", path, 1);
            return true;
        }
    }
    return false;
}

bool SoftwareDevice::open() {
    useSoftwareVulkanDriver();
    renderInterface = rhi::createVulkanInterface();
    device = renderInterface ? renderInterface->createDevice("") : nullptr;
    return device != nullptr;
}

rhi::VulkanDebugOptions ValidationRecorder::options() {
    rhi::VulkanDebugOptions options;
    options.validationLayer = true;
    options.messengerCallback = &ValidationRecorder::callback;
    options.messengerUserData = this;
    return options;
}

std::vector<std::string> ValidationRecorder::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

void ValidationRecorder::clear() {
    std::lock_guard lock(mutex_);
    errors_.clear();
}

VkBool32 VKAPI_PTR ValidationRecorder::callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData) {
    auto* self = static_cast<ValidationRecorder*>(userData);
    const char* message = (data != nullptr && data->pMessage != nullptr) ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        fprintf(stderr, "[validation error] %s\n", message);
        std::lock_guard lock(self->mutex_);
        self->errors_.emplace_back(message);
    } else {
        fprintf(stderr, "[validation] %s\n", message);
    }
    return VK_FALSE;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) {
        return;
    }
    // A SIGTERM that reaches the server while it is still setting up after it reported its
    // display can be lost, and a wait for it then hangs the test for good: the signal is sent
    // again every 100 ms, and a server still there after 5 s is killed.
    int status = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        kill(pid_, SIGTERM);
        for (int tick = 0; tick < 10; ++tick) {
            if (waitpid(pid_, &status, WNOHANG) != 0) {
                return;
            }
            usleep(10000);
        }
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

bool XvfbServer::start(std::string* error, const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    // Made before the fork: servers are started from several threads at once, and a child
    // that allocated could wait forever on a lock another thread held at the fork.
    const std::string fd = std::to_string(fds[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // The server ends with the thread that started it, also when its process is killed
        // outright (a test stopped by its time limit) and no destructor runs. SIGKILL, for a
        // SIGTERM can be lost while the server sets up. A parent already gone before the
        // request shows as another parent: the child leaves at once.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(127);
        }
        // Keep the server's own chatter out of the test output.
        // The null device, opened for writing as a sink: no file is written.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    close(fds[1]);

    // The server writes its display number and a line feed once it accepts clients.
    std::string number;
    pollfd pfd = {fds[0], POLLIN, 0};
    while (true) {
        const int ready = poll(&pfd, 1, 20000);
        if (ready <= 0) {
            *error = "Xvfb did not report a display";
            break;
        }
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) {
            *error = "Xvfb exited before reporting a display";
            break;
        }
        if (c == '\n') {
            break;
        }
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

}  // namespace rhi_testing
