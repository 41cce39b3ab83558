// A state taken on the front end's selection screen, while the save thread waits for its next
// command, restored in a fresh process of this test program: the run goes on from the state
// with the rest of the script and hands over the same match as a run that was never
// interrupted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dedara/rdram.h"
#include "frontend_run.h"
#include "savestate/state_file.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/saves.h"

extern char** environ;

namespace frontend_run {
namespace {

namespace fe = bmk::translated::frontend;
namespace fs = std::filesystem;

// The child run's instructions: the state to start from ("" for a power-on) and the file it
// reports to.
constexpr const char* kFromVariable = "BMK_FRONTEND_STATE_RUN_FROM";
constexpr const char* kReportVariable = "BMK_FRONTEND_STATE_RUN_REPORT";
constexpr const char* kChildTest = "FrontEndStateRunTest.DISABLED_OneRunInAFreshProcess";

// On the selection, before either side has moved.
constexpr uint32_t kStateFrame = 100;
// The save thread's receive of its next command.
constexpr uint32_t kSaveThreadReceive = 0x801CCC8Eu;

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
    return out;
}

template <std::size_t N, typename T>
std::string hex(const T (&values)[N], int digits) {
    std::string out;
    char text[12];
    for (const T& v : values) {
        std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(v));
        out += text;
    }
    return out;
}

// The match a hand-over names, on one line (the frame it came in is left out: when a frame is
// drawn is the pacing's business, not the match's).
std::string describe(const HandOver& h) {
    std::ostringstream out;
    out << "setup " << hex(h.match_setup, 2) << " control " << static_cast<int>(h.control_mode) << " options "
        << hex(h.match_options, 2) << " masks " << hex(h.button_masks, 4) << " lists " << hex(h.character_lists, 2)
        << " sizes " << hex(h.list_sizes, 2) << " choice " << static_cast<int>(h.main_menu_choice);
    return out.str();
}

// What a child process reported.
struct ChildRun {
    int status = -1;     // exit status, -1 when it did not exit
    std::string output;  // its standard output and error
    std::vector<std::string> lines;
    std::string value(const std::string& key) const {
        for (const auto& l : lines) {
            if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
        }
        return {};
    }
};

class FrontEndStateRunTest : public FrontEndRunTest {
protected:
    void SetUp() override {
        FrontEndRunTest::SetUp();
        // After a reset START opens the game types and START again the selection (frame 60);
        // player 1 steps right, player 2 left, and both confirm.
        reset_type = 1;
        max_frames = 1500;
        script = {{30, 0, kStart}, {60, 0, kStart}, {150, 0, kRight}, {150, 1, kLeft}, {200, 0, kA}, {230, 1, kA}};
    }

    // Each confirmation announces its character: sound 200 + character.
    std::vector<std::string> announced() {
        std::vector<std::string> out;
        for (const auto& e : journal().entries()) {
            if (e.rfind("sound ", 0) != 0) continue;
            const std::string number = e.substr(e.rfind(' ') + 1);
            if (number.size() == 3 && number[0] == '2') out.push_back(number);
        }
        return out;
    }

    // This test program again, running only the child test with `from` (empty: power-on).
    ChildRun run_in_fresh_process(const fs::path& from, const std::string& name) {
        ChildRun child;
        const fs::path report = folder.path() / (name + ".report");
        const fs::path output = folder.path() / (name + ".out");
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // The parent's own test selection and reports stay with the parent.
            if (entry.rfind("GTEST_", 0) == 0 || entry.rfind(kFromVariable, 0) == 0 || entry.rfind(kReportVariable, 0) == 0) {
                continue;
            }
            env_text.push_back(entry);
        }
        env_text.push_back(std::string(kFromVariable) + "=" + from.string());
        env_text.push_back(std::string(kReportVariable) + "=" + report.string());
        std::vector<char*> env;
        for (auto& s : env_text) env.push_back(s.data());
        env.push_back(nullptr);
        std::string program = fs::read_symlink("/proc/self/exe").string();
        std::string filter = std::string("--gtest_filter=") + kChildTest;
        std::string disabled = "--gtest_also_run_disabled_tests";
        std::vector<char*> argv = {program.data(), filter.data(), disabled.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "couldn't start " << program << ": " << std::strerror(spawned);
            return child;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
        if (WIFEXITED(status)) child.status = WEXITSTATUS(status);
        {
            std::ifstream in(output);
            child.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) child.lines.push_back(line);
        return child;
    }
};

// The child: one run from power-on or from a state, reported line by line.
TEST_F(FrontEndStateRunTest, DISABLED_OneRunInAFreshProcess) {
    const char* from = std::getenv(kFromVariable);
    const char* report = std::getenv(kReportVariable);
    if (from == nullptr || report == nullptr) GTEST_SKIP() << "run by the state test in a process of its own";
    if (*from != '\0') load_state_from = from;
    const auto handovers = run(1);
    std::ofstream out(report);
    if (!load_state_from.empty()) out << "loaded " << (state_loaded.ok ? "ok " : "failed ") << state_loaded.message << "\n";
    if (!handovers.empty()) out << "handover " << describe(handovers[0]) << "\n";
    out << "handovers " << handovers.size() << "\n";
    out << "announced " << joined(announced()) << "\n";
    out << "problems " << joined(problems()) << "\n";
    out << "stand-ins " << joined(stand_ins_used()) << "\n";
}

TEST_F(FrontEndStateRunTest, AStateSavedOnTheSelectionEndsInTheSameMatchInAFreshProcess) {
    const fs::path state_file = folder.path() / "selection.bmkstate";
    save_state_to = state_file;
    save_state_frame = kStateFrame;
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    ASSERT_TRUE(state_saved.ok) << state_saved.message;
    EXPECT_EQ(first_frame_in_mode(5), 60);
    ASSERT_EQ(handovers.size(), 1u) << "frames " << frames();
    ASSERT_EQ(announced().size(), 2u) << joined(journal().entries());

    // The state: the selection before either side moved, the save thread waiting in its
    // receive with nothing queued.
    {
        std::string error;
        const auto state = bmk::savestate::read_state_file(state_file, error);
        ASSERT_TRUE(state) << error;
        const uint8_t* ram = state->rdram.data();
        EXPECT_EQ(dedara::lwu(ram, static_cast<int32_t>(fe::kFeMode)), 5u);
        const uint32_t frame = dedara::lwu(ram, static_cast<int32_t>(fe::kFeFrameCounter));
        EXPECT_GE(frame, kStateFrame);
        EXPECT_LT(frame, 150u);
        bool save_thread = false;
        for (const auto& t : state->threads) {
            if (t.thread != fe::kSaveThreadRecord) continue;
            save_thread = true;
            EXPECT_EQ(t.started, 1u);
            ASSERT_FALSE(t.chain.empty());
            EXPECT_EQ(t.chain.back().call_site, kSaveThreadReceive);
        }
        EXPECT_TRUE(save_thread) << "the state holds no save thread";
        EXPECT_EQ(dedara::lw(ram, static_cast<int32_t>(fe::kSaveQueue + 8)), 0) << "commands queued for the save thread";
    }

    // A fresh process from power-on with the same script: the uninterrupted run.
    const ChildRun plain = run_in_fresh_process({}, "power-on");
    EXPECT_EQ(plain.status, 0) << plain.output;
    // A fresh process from the state.
    const ChildRun restored = run_in_fresh_process(state_file, "restored");
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(restored.value("loaded").rfind("ok ", 0), 0u) << restored.value("loaded") << "\n" << restored.output;

    EXPECT_EQ(plain.value("handover"), describe(handovers[0]));
    EXPECT_EQ(restored.value("handover"), plain.value("handover")) << restored.output;
    EXPECT_EQ(restored.value("handovers"), "1");
    // Both confirmations come after the state, so the restored run announces both names.
    EXPECT_EQ(restored.value("announced"), joined(announced()));
    EXPECT_EQ(restored.value("problems"), "");
    // The front end's own lines all tell of a frame that outgrew a list or the matrix area.
    for (const char* line : {"Failed to find function", "[bmk] front end: "}) {
        EXPECT_EQ(restored.output.find(line), std::string::npos) << "the restored run logged \"" << line << "\"";
    }
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
}

}  // namespace
}  // namespace frontend_run
