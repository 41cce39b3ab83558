// The renderer interface: API names, the factory and the graphics settings.
#include <gtest/gtest.h>

#include "n64os/events.h"
#include "n64os/renderer_context.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using n64os::renderer::GraphicsConfig;

class RendererContextTest : public testkit::EventThreadTest {};

TEST_F(RendererContextTest, ApiNamesAreBuiltInUnlessTheShellNamesThem) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Auto"}, {1, "D3D12"}, {2, "Vulkan"}, {3, "Metal"}, {7, "[Unknown graphics API]"}, {-1, "[Unknown graphics API]"}};
    for (const auto& [api, name] : cases) EXPECT_EQ(n64os::renderer::get_graphics_api_name(api), name) << api;

    n64os::renderer::set_renderer_callbacks(nullptr, [](std::string& out, int api) { out = "api" + std::to_string(api); });
    EXPECT_EQ(n64os::renderer::get_graphics_api_name(3), "api3");
    // The kit's reset between tests takes the shell's callbacks away again.
    n64os::renderer::reset_renderer_for_tests();
    EXPECT_EQ(n64os::renderer::get_graphics_api_name(3), "Metal");
}

TEST_F(RendererContextTest, AMissingFactoryIsFatal) {
    EXPECT_EXIT(
        {
            n64os::renderer::set_renderer_callbacks(nullptr, nullptr);
            std::unique_ptr<n64os::renderer::RendererContext> out;
            n64os::renderer::create_render_context(out, rdram_, {}, false);
        },
        testing::ExitedWithCode(1),
        "\\[Error\\] The mandatory render callback `create_render_context` was not registered\n"
        "Exiting with exit status '1'. Function create_render_context, at file "
        "lib/R64OverudEreduvo/n64os/src/renderer_context.cpp:[0-9]+\n");
}

TEST_F(RendererContextTest, FactoryGetsTheWindowAndTheDeveloperMode) {
    GraphicsConfig config;
    config.developer_mode = true;
    n64os::renderer::set_graphics_config(config);  // queued for a Gfx Thread that does not exist yet
    int marker = 0;
    ASSERT_EQ(start_events(n64os::WindowHandle{&marker, 42}), "");
    const testkit::RendererCall create = renderer().calls().at(0);
    EXPECT_EQ(create.op, "create");
    EXPECT_EQ(create.a, 1u);
    EXPECT_EQ(create.window.window, &marker);
    EXPECT_EQ(create.window.thread_id, 42u);
    EXPECT_EQ(renderer().ops(false).at(1), "chosen_api");
    EXPECT_EQ(renderer().ops(false).at(2), "valid");
}

// Every stored record is handed to the renderer, even an unchanged one; the Gfx Thread's
// kept copy follows only the records the renderer accepted.
TEST_F(RendererContextTest, SettingsReachTheRendererAndTheKeptCopyFollowsAcceptance) {
    ASSERT_EQ(start_events(), "");
    auto answers = renderer().answers();
    answers.accept_config = false;
    renderer().set_answers(answers);

    GraphicsConfig a;
    a.resolution = 2;
    a.aspect_ratio = 1;
    n64os::renderer::set_graphics_config(a);
    ASSERT_TRUE(renderer().wait_for("apply_config", 1));
    EXPECT_EQ(n64os::renderer::get_graphics_config().aspect_ratio, 1);

    answers.accept_config = true;
    renderer().set_answers(answers);
    GraphicsConfig b = a;
    b.resolution = 3;
    n64os::renderer::set_graphics_config(b);
    n64os::renderer::set_graphics_config(b);  // equal fields: still handed over
    ASSERT_TRUE(renderer().wait_for("apply_config", 3));

    std::vector<std::pair<int, int>> seen;  // (old resolution, new resolution)
    for (const auto& c : renderer().calls()) {
        if (c.op == "apply_config") seen.emplace_back(c.old_config.resolution, c.new_config.resolution);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {3, 3}}));
}

}  // namespace
