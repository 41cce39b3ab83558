// The nice values of this process's threads, read from /proc by thread name.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

// The nice value of every thread of this process whose name (as the system keeps it, at
// most 15 bytes) is `name`, in the order /proc lists them.
inline std::vector<int> nice_values_of_threads(const std::string& name) {
    std::vector<int> values;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // After the name in parentheses: the state is field 3, the nice value field 19.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int f = 3; f <= 19 && fields >> field; f++) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

}  // namespace testkit
