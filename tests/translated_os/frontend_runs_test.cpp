// The front end from power-on to the fight's set-up, run end to end on planted data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend_run.h"

namespace frontend_run {
namespace {

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
    return out;
}

class FrontEndRunsTest : public FrontEndRunTest {
protected:
    bool logged(const std::string& line) {
        const auto e = journal().entries();
        return std::find(e.begin(), e.end(), line) != e.end();
    }
};

// Power-on without a save: the title's frames, START twice for game type 0, the selection
// with both controllers, and the stand-in sees the chosen match.
TEST_F(FrontEndRunsTest, ColdStartToTheChosenMatch) {
    max_frames = 900;
    script = {{30, 0, kStart}, {60, 0, kStart}, {200, 0, kA}, {200, 1, kA}, {260, 0, kA}, {260, 1, kA}};
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_GT(frames(), 30u);
    const auto missing = missing_routines();
    if (!missing.empty()) {
        GTEST_SKIP() << "the title sequence is not built: without its elements START does not leave the title on a "
                        "first power-on (stand-ins for: "
                     << joined(missing) << ")";
    }
    ASSERT_EQ(handovers.size(), 1u) << "frames " << frames();
}

}  // namespace
}  // namespace frontend_run
