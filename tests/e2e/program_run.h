#pragma once
// A run of a program under a private X server (xvfb-run), as the end-to-end tests start it:
// its output (stdout and stderr) in a file of the test's folder, read back with its status.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string output;  // stdout and stderr of the child
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether the Khronos validation layer is installed (its manifest where Debian's
// vulkan-validationlayers puts it).
inline bool validation_layer_installed() {
    for (const char* dir : {"/usr/share/vulkan/explicit_layer.d", "/etc/vulkan/explicit_layer.d"}) {
        if (std::filesystem::exists(std::filesystem::path(dir) / "VkLayer_khronos_validation.json")) return true;
    }
    return false;
}

// `text` quoted for the shell.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `command` under xvfb-run with the X authority file in `dir` (so xvfb-run makes and
// removes no folder of its own in /tmp: its removal failing there turned a run's status into
// 5), SDL's dummy audio driver and no step script or Vulkan layer unless `env` names one.
inline RunResult run_under_x(const std::filesystem::path& dir, const std::vector<std::string>& command,
                             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const std::filesystem::path out = dir / "output.txt";
    std::vector<std::string> argv = {"xvfb-run", "-a", "-f", (dir / "Xauthority").string()};
    argv.insert(argv.end(), command.begin(), command.end());
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("BMK_STEPS");
        unsetenv("VK_INSTANCE_LAYERS");
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execvp(cargs[0], cargs.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.output = read_file(out);
    return r;
}

}  // namespace e2e
