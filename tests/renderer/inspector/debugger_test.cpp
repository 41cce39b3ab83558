// The debugger in a headless inspector: the tab's controls and statistics, the call
// colourings, pause and F4, the call picking with its popup and the selection it opens, the
// free camera's start and mouse control, and the combiner formulas.
#include "prism/inspector/debugger.h"

#include "headless_inspector.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/textures/texture_dump_json.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace inspector_test {
namespace {

using Prism::CallIndices;
using Prism::Debugger;
using Prism::DebuggerCamera;
using Prism::float4x4;

// The tab drawn once; returns the text it drew.
std::string drawTab(HeadlessInspector& inspector, Debugger& debugger, Prism::Workload& workload) {
    Prism::FramebufferStore store;
    Prism::DrawCallKey key;
    // Starts true so that the check after the capture means something: draw has to write false
    // through the reference when no preset was asked for.
    bool createPreset = true;
    const std::string text = inspector.capture([&] {
        debugger.draw(Prism::VIRegisterWords{}, workload, store, nullptr, key, createPreset);
    });
    EXPECT_FALSE(createPreset);
    return text;
}

// A plain substring search over the captured text, so "Draw calls: 3" would also be found in "Draw
// calls: 30". Checks that need an exact number rely on the small counts used here.
bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(Debugger, InitialRecord) {
    const Debugger debugger;
    // -1 stands for "none" in the load, tile and framebuffer indices. The call index starts at -1
    // as well, but drawing the tab moves it to a count, as the next tests show.
    EXPECT_EQ(debugger.selectedLoadIndex, -1);
    EXPECT_EQ(debugger.selectedTileIndex, -1);
    EXPECT_EQ(debugger.viewFramebufferIndex, -1);
    EXPECT_EQ(debugger.viewDrawCallIndex, -1);
    EXPECT_EQ(debugger.interpolationWeight, 1.0f);
    EXPECT_FALSE(debugger.paused || debugger.openSelection || debugger.viewDepthBuffer);
    EXPECT_FALSE(debugger.camera.enabled);
    // The fresh view and inverse view are not inverses of each other: the view is the identity,
    // the inverse all zero. The orbit test depends on this state, where there is no usable basis
    // to turn yet.
    EXPECT_EQ(debugger.camera.view, Prism::identityMatrix());
    EXPECT_EQ(debugger.camera.inverseView, float4x4{});
    EXPECT_EQ(debugger.camera.nearPlane, 1.0f);
    EXPECT_EQ(debugger.camera.farPlane, 1000.0f);
    EXPECT_EQ(debugger.camera.fieldOfView, 0.75f);
}

TEST(Debugger, AFrameWithoutPairsShowsZerosAndPullsTheSlidersDown) {
    HeadlessInspector inspector;
    Debugger debugger;
    Prism::Workload workload;
    // Both values lie past the end of an empty frame. The two sliders have different upper limits:
    // the framebuffer index stops at pairs - 1, here 0 - 1 = -1, and the call index stops at the
    // call count itself, here 0.
    debugger.viewFramebufferIndex = 3;
    debugger.viewDrawCallIndex = 5;
    const std::string text = drawTab(inspector, debugger, workload);
    for (const char* line : {"Frame stats", "Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0",
                             "RDRAM Synchronizations: 0", "Pause (F4)", "View Framebuffer", "View Draw Call",
                             "Interpolation Weight", "View Transform Groups", "View Native Samplers",
                             "Free Camera Enabled"}) {
        EXPECT_TRUE(has(text, line)) << line << "\n" << text;
    }
    EXPECT_EQ(debugger.viewFramebufferIndex, -1);
    EXPECT_EQ(debugger.viewDrawCallIndex, 0);
    EXPECT_FALSE(debugger.openSelection);
}

// Two pairs holding 3 calls and 3 + 4 + 2 = 9 triangles, the totals the statistics test looks for.
// The first address given to a pair is its colour image, the second its depth image, which is how
// the viewed address below tells them apart.
void twoPairs(WorkloadBuilder& b) {
    b.pair(0x100000, 0x200000);
    b.projection(1);
    b.call(3);
    b.call(4);
    b.pair(0x300000, 0x400000);
    b.projection(3);
    b.call(2);
}

// The tab's child region takes the whole rest of its window, to the content edges.
TEST(Debugger, TheTabFillsTheRestOfItsWindow) {
    HeadlessInspector inspector;
    Debugger debugger;
    Prism::Workload workload;
    Prism::FramebufferStore store;
    Prism::DrawCallKey key;
    bool createPreset = false;
    for (int i = 0; i < 2; i++) {
        inspector.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100.0f, 50.0f));
            ImGui::SetNextWindowSize(ImVec2(900.0f, 600.0f));
            ImGui::Begin("Game editor");
            debugger.draw(Prism::VIRegisterWords{}, workload, store, nullptr, key, createPreset);
            ImGui::End();
        });
    }
    // The windows are read from ImGui's internal context after the frames have ended; the io
    // argument itself is not needed here.
    inspector.io([](ImGuiIO&) {
        const ImGuiWindow* child = nullptr;
        for (ImGuiWindow* window : GImGui->Windows) {
            // ImGui builds a child window's name from its parent's name and its own id, so the
            // child is found by a part of the name instead of an exact match.
            if (std::strstr(window->Name, "##debugger") != nullptr) {
                child = window;
            }
        }
        ASSERT_NE(child, nullptr);
        // The child should end where the parent's content does. With a padding of 8, for example,
        // the right edge would be 100 + 900 - 8 = 992 and the bottom edge 50 + 600 - 8 = 642.
        const ImVec2 padding = GImGui->Style.WindowPadding;
        EXPECT_EQ(child->Pos.x + child->Size.x, 100.0f + 900.0f - padding.x);
        EXPECT_EQ(child->Pos.y + child->Size.y, 50.0f + 600.0f - padding.y);
    });
}

TEST(Debugger, StatisticsAndTheViewedFramebuffer) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    twoPairs(b);
    // One past any pair of this frame, so the draw pulls it down to 1, the last of two. The viewed
    // address then comes from that pair's colour image, 0x300000.
    debugger.viewFramebufferIndex = 7;
    debugger.viewDrawCallIndex = 3;  // the call count itself draws every call
    std::string text = drawTab(inspector, debugger, b.workload);
    EXPECT_TRUE(has(text, "Draw calls: 3")) << text;
    EXPECT_TRUE(has(text, "Triangles: 9"));
    EXPECT_TRUE(has(text, "Framebuffer Pairs: 2"));
    EXPECT_TRUE(has(text, "RDRAM Synchronizations: 1"));  // the last pair always counts
    EXPECT_EQ(debugger.viewFramebufferIndex, 1);
    EXPECT_EQ(debugger.viewDrawCallIndex, 3);
    EXPECT_EQ(debugger.viewedFramebufferAddress, 0x300000u);

    // The first pair now needs a synchronization of its own, and with the last pair's the total
    // goes from 1 to 2.
    b.workload.framebufferPairs[0].needsResolve = 1;
    debugger.viewFramebufferIndex = 0;
    // With the depth view on, the address reported for pair 0 is its depth image, 0x200000, not
    // its colour image, 0x100000.
    debugger.viewDepthBuffer = true;
    // Above the 3 calls of the frame, so it comes back as 3, the value that draws them all.
    debugger.viewDrawCallIndex = 9;
    text = drawTab(inspector, debugger, b.workload);
    EXPECT_TRUE(has(text, "RDRAM Synchronizations: 2"));
    EXPECT_EQ(debugger.viewedFramebufferAddress, 0x200000u);
    EXPECT_EQ(debugger.viewDrawCallIndex, 3);
}

TEST(Debugger, F4TogglesPauseAtTheKeyRepeatRateOnlyWhileTheTabIsDrawn) {
    HeadlessInspector inspector;
    Debugger debugger;
    Prism::Workload workload;
    // Drawn once with the key up, so that the press below is a change of state and not a key held
    // from the start.
    EXPECT_TRUE(has(drawTab(inspector, debugger, workload), "Pause (F4)"));

    // The key array is indexed by SDL scancode here, so the test sets the same slot the debugger
    // reads. The key stays down until it is released near the end of the test.
    inspector.io([](ImGuiIO& io) { io.KeysDown[SDL_SCANCODE_F4] = true; });
    drawTab(inspector, debugger, workload);
    EXPECT_TRUE(debugger.paused);
    EXPECT_TRUE(has(drawTab(inspector, debugger, workload), "Resume (F4)"));  // no repeat yet
    // Counts changes of the flag, not frames in which it is set. The key is held for all 60
    // frames, so more than one flip can come only from key repeat; the loose bound of 5 leaves the
    // exact rate open.
    int flips = 0;
    bool last = debugger.paused;
    for (int frame = 0; frame < 60; frame++) {
        drawTab(inspector, debugger, workload);
        flips += debugger.paused != last ? 1 : 0;
        last = debugger.paused;
    }
    EXPECT_GT(flips, 5);

    // Held while the tab is not drawn: nothing.
    last = debugger.paused;
    for (int frame = 0; frame < 30; frame++) {
        inspector.frame([] {});
    }
    EXPECT_EQ(debugger.paused, last);
    // The release is followed by a frame without the tab, so the key is already up when the tab is
    // drawn again and the flag must be what it was before the undrawn frames.
    inspector.io([](ImGuiIO& io) { io.KeysDown[SDL_SCANCODE_F4] = false; });
    inspector.frame([] {});
    drawTab(inspector, debugger, workload);
    EXPECT_EQ(debugger.paused, last);
}

// An independent model of the group colours.
float lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state & 0xFFFFFF) / 16777216.0f;
}

// A real group id is the seed by itself, so calls of one group share a colour whatever their world
// index. For the id 0xFFFFFFFF the world index is the seed instead, which gives such calls colours
// of their own.
uint32_t groupColour(uint32_t group, uint32_t minWorldIndex) {
    uint32_t state = group == 0xFFFFFFFFu ? minWorldIndex : group;
    // The two draws are separate statements because their order matters: r1 and r2 feed different
    // channels, and swapping them would give another colour.
    const float r1 = lcg(state);
    const float r2 = lcg(state);
    // The two families cannot meet: calls without a group get no red and at least 0.25 blue,
    // grouped calls get at least 0.25 red and no blue.
    if (group == 0xFFFFFFFFu) {
        return Prism::packRGBA8({0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f});
    }
    return Prism::packRGBA8({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f});
}

TEST(Debugger, CallColourings) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    b.pair();
    b.projection(1);
    struct CallSetup {
        uint32_t tileStart, tileCount;
        uint16_t minWorldIndex;
    };
    // The last call names the world index just past the group table.
    const CallSetup setups[] = {{0, 0, 0}, {0, 2, 1}, {2, 2, 2}, {4, 1, 3}, {0, 0, 4}};
    // The builder hands out call indices in the order of these calls, so setup i owns colour slot
    // i. The first and last use no tiles, the second tiles 0 and 1, the third tiles 2 and 3, the
    // fourth tile 4.
    for (const CallSetup& s : setups) {
        Prism::DrawCall& call = b.call();
        call.tileStart = s.tileStart;
        call.tileCount = s.tileCount;
        call.minWorldIndex = s.minWorldIndex;
    }
    // A sixth call, in a rectangle projection and at slot 5. Its world index 1 would lead to group
    // 7, yet the group row expects 0 for it: the group colouring leaves this projection type
    // alone.
    b.projection(3);
    b.call().minWorldIndex = 1;
    Prism::Workload& w = b.workload;
    // Tiles 3 and 4 keep their default sampler. The sampler row therefore expects green for the
    // call with samplers 1 and 4, blue for the one whose first tile has 9, and red for the one
    // with just a default tile.
    w.rdpTiles.resize(5);
    w.rdpTiles[0].nativeSampler = 1;
    w.rdpTiles[1].nativeSampler = 4;
    w.rdpTiles[2].nativeSampler = 9;
    // The slot past the table's end still holds a live group, so reading it would colour the call.
    w.worldMatrixGroupIndices = {0, 1, 1, 2, 1};
    w.worldMatrixGroupIndices.pop_back();
    // A call's group is found in two steps: the world index selects an entry of
    // worldMatrixGroupIndices, and that entry selects a matrix group. World index 2 gives entry 1
    // and so id 7; world index 3 gives entry 2 and so id 0xFFFFFFFF. World index 0 ends at id 0,
    // which is expected in grey like the index past the table.
    w.matrixGroups.resize(3);
    w.matrixGroups[0].id = 0;
    w.matrixGroups[1].id = 7;
    w.matrixGroups[2].id = 0xFFFFFFFFu;

    const uint32_t grey = Prism::packRGBA8({0.25f, 0.25f, 0.25f, 0.5f});
    // Expected colours for one setting of the two checkboxes, one per call in call index order.
    struct Row {
        const char* what;
        bool groups, natives;
        std::vector<uint32_t> colours;
    };
    const Row rows[] = {
        {"none", false, false, {0, 0, 0, 0, 0, 0}},
        {"native samplers win",
         true,
         true,
         {grey, Prism::packRGBA8({0.25f, 0.75f, 0.25f, 0.5f}), Prism::packRGBA8({0.25f, 0.25f, 0.75f, 0.5f}),
          Prism::packRGBA8({0.75f, 0.25f, 0.25f, 0.5f}), grey, grey}},
        {"transform groups", true, false, {grey, groupColour(7, 1), groupColour(7, 2), groupColour(0xFFFFFFFFu, 3), grey, 0}},
    };
    // The same debugger serves every row, so a draw must also take back colours of the row before.
    // Slot 5, for instance, is grey after the sampler row and has to be 0 after the group row.
    for (const Row& row : rows) {
        debugger.viewTransformGroups = row.groups;
        debugger.viewNativeSamplers = row.natives;
        drawTab(inspector, debugger, w);
        EXPECT_EQ(debugger.highlightColors, row.colours) << row.what;
    }
    // Guards the table itself: if these two colours were equal, the group row could not tell a
    // grouped call from one without a group.
    EXPECT_NE(groupColour(7, 1), groupColour(0xFFFFFFFFu, 3));

    // The hovered call keeps the hover colour the popup gave it.
    debugger.hoveredPairIndex = 0;
    debugger.hoveredProjectionIndex = 0;
    debugger.hoveredCallIndex = 1;
    // Written by hand in place of the popup. The group view is still on from the last row, so
    // without the hover exception this slot would be repainted with the colour of group 7.
    debugger.highlightColors[1] = Prism::DebuggerColors::hover();
    drawTab(inspector, debugger, w);
    EXPECT_EQ(debugger.highlightColors[1], Prism::DebuggerColors::hover());
    EXPECT_EQ(debugger.highlightColors[0], grey);

    // Only the call matching all three hover indices keeps its colour: rows where one index
    // alone differs from a call's recolour that call.
    const std::vector<uint32_t> grouped = {grey, groupColour(7, 1), groupColour(7, 2), groupColour(0xFFFFFFFFu, 3),
                                           grey, 0};
    struct Hover {
        uint32_t pair, projection, call;
        int keptSlot;  // the hovered call's colour slot, -1 for none
    };
    // Slots count through the whole frame while the hover's call index counts within its
    // projection: pair 0, projection 1, call 0 is slot 5 because five calls come before it. The
    // rows kept at -1 name a pair 1 or a projection 2 that this frame does not have.
    const Hover hovers[] = {{0, 1, 0, 5}, {1, 0, 1, -1}, {0, 0, 3, 3}, {0, 2, 1, -1}};
    for (const Hover& h : hovers) {
        debugger.hoveredPairIndex = h.pair;
        debugger.hoveredProjectionIndex = h.projection;
        debugger.hoveredCallIndex = h.call;
        // With the hover colour in every slot beforehand, a slot that still has it afterwards was
        // left alone by the draw, and any other was recoloured.
        std::fill(debugger.highlightColors.begin(), debugger.highlightColors.end(), Prism::DebuggerColors::hover());
        drawTab(inspector, debugger, w);
        std::vector<uint32_t> expected = grouped;
        if (h.keptSlot >= 0) {
            expected[size_t(h.keptSlot)] = Prism::DebuggerColors::hover();
        }
        EXPECT_EQ(debugger.highlightColors, expected) << h.pair << " " << h.projection << " " << h.call;
    }
}

// The colour slots follow the workload's call count, new ones at 0; a call index at or past
// the count has none.
TEST(Debugger, ColourSlotsOfTheWorkloadsCalls) {
    Debugger debugger;
    Prism::Workload workload;
    // Only the count is set; the workload has no pairs or calls. The slots depend on this number
    // and on the call's own index, not on the frame's lists.
    workload.drawCallCount = 3;
    Prism::ProjectionDrawCall call;
    call.drawCall.callIndex = 2;
    uint32_t* slot = debugger.highlightColorOf(workload, call);
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{0, 0, 0}));
    // The result points into highlightColors itself, so it can become invalid when the list grows.
    // That is why the slot is fetched again after the count changes below.
    EXPECT_EQ(slot, debugger.highlightColors.data() + 2);
    // The first index without a slot: three calls have slots 0 to 2.
    call.drawCall.callIndex = 3;
    EXPECT_EQ(debugger.highlightColorOf(workload, call), nullptr);
    // A marker that has to survive the growth from three slots to four, where just the new slot
    // starts at 0.
    debugger.highlightColors[0] = 9;
    workload.drawCallCount = 4;
    call.drawCall.callIndex = 0;
    slot = debugger.highlightColorOf(workload, call);
    EXPECT_EQ(slot, debugger.highlightColors.data());
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{9, 0, 0, 0}));
}

// A rectangle projection with two calls over (10, 10) and a second pair with one elsewhere.
void rectangles(WorkloadBuilder& b) {
    b.pair();
    b.projection(3);
    b.call().rect = Prism::FixedPointRect(0, 0, 80, 80);
    b.call().rect = Prism::FixedPointRect(40, 40, 40, 40);  // one point, edges included
    b.pair(0x300000);
    b.projection(3);
    b.call().rect = Prism::FixedPointRect(400, 400, 480, 480);
}

TEST(Debugger, PickingRectanglesListsTheLaterCallFirst) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    rectangles(b);
    inspector.frame([&] { debugger.pickCalls(b.workload, 10.0f, 10.0f); });
    // Each entry reads pair, projection, call within the projection. Both calls of the first pair
    // contain the point; the second pair's rectangle begins at pixel 100 and is not hit.
    EXPECT_EQ(debugger.popupCalls, (std::vector<CallIndices>{{0, 0, 1}, {0, 0, 0}}));

    // A click on the background keeps the list.
    inspector.frame([&] { debugger.pickCalls(b.workload, 300.0f, 300.0f); });
    EXPECT_EQ(debugger.popupCalls.size(), 2u);
    // An inverted rectangle holds nothing.
    b.workload.framebufferPairs[1].projections[0].drawCalls[0].drawCall.rect = Prism::FixedPointRect(480, 480, 400, 400);
    // The point (110, 110) lies inside the second pair's rectangle as it was before its corners
    // were swapped. Now it hits nothing, so the two entries of the first pick remain.
    inspector.frame([&] { debugger.pickCalls(b.workload, 110.0f, 110.0f); });
    EXPECT_EQ(debugger.popupCalls.size(), 2u);

    // Three stacked rectangles: each later call lies nearer, so the list runs from the last.
    WorkloadBuilder stacked;
    stacked.pair();
    stacked.projection(3);
    // All three cover the same area, so the order can come only from their place in the frame. By
    // the rule of 1 - n / count their depths are 1, 2/3 and 1/3.
    for (int i = 0; i < 3; i++) {
        stacked.call().rect = Prism::FixedPointRect(0, 0, 80, 80);
    }
    inspector.frame([&] { debugger.pickCalls(stacked.workload, 10.0f, 10.0f); });
    EXPECT_EQ(debugger.popupCalls, (std::vector<CallIndices>{{0, 0, 2}, {0, 0, 1}, {0, 0, 0}}));
}

TEST(Debugger, PickingTrianglesNearestFirstOneHitPerCall) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    Prism::Workload& w = b.workload;
    // Adds a right triangle with legs of 40 pixels from (x0, 0), all corners at depth z, with
    // three vertices and three face indices of its own. The indices continue from the current end
    // of the position list.
    auto triangle = [&](float z, float x0) {
        const uint32_t first = uint32_t(w.screenPositions.size());
        w.screenPositions.push_back({x0, 0.0f, z, 0.0f});
        w.screenPositions.push_back({x0 + 40.0f, 0.0f, z, 0.0f});
        w.screenPositions.push_back({x0, 40.0f, z, 0.0f});
        for (uint32_t i = 0; i < 3; i++) {
            w.faceIndices.push_back(first + i);
        }
    };
    b.pair();
    b.projection(1);
    // Two triangles take face indices 0 to 5, which is why the next call starts at 6 and the later
    // ones at 9, 12 and 15.
    b.call(2);
    b.lastEntry().faceStart = 0;
    triangle(0.5f, 0.0f);
    triangle(0.2f, 0.0f);  // also under the cursor, but the call's first hit counts
    b.call(1);
    b.lastEntry().faceStart = 6;
    triangle(0.3f, 0.0f);
    b.call(1);
    b.lastEntry().faceStart = 9;
    triangle(1.5f, 0.0f);  // depth outside 0..1
    b.call(1);
    b.lastEntry().faceStart = 12;
    triangle(0.0f, 100.0f);  // elsewhere
    // The five triangles above fill 15 face indices, so a start of 15 is the first position past
    // the end and this call has nothing to test.
    b.call(5);
    b.lastEntry().faceStart = 15;  // indices past the list end the call's search
    b.projection(4);
    b.call(1);
    // Raw positions take four floats per vertex, so a start of 1 skips the four 9s. The three
    // corners that follow make the same triangle as above at depth 0.1, without going through the
    // face indices.
    b.lastEntry().rawVertexStart = 1;
    w.rawPositions = {9, 9, 9, 9, 0, 0, 0.1f, 1, 40, 0, 0.1f, 1, 0, 40, 0.1f, 1};

    inspector.frame([&] { debugger.pickCalls(w, 10.0f, 10.0f); });
    // Ordered by depth: the raw triangle at 0.1, call 1 at 0.3, call 0 at 0.5. Call 0 would come
    // before call 1 if its second triangle at 0.2 counted.
    EXPECT_EQ(debugger.popupCalls, (std::vector<CallIndices>{{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}));

    // A last corner one float short of its four is missing: the raw call is no longer hit
    // (the dropped float stays in the vector's storage, so reading it would still find it).
    w.rawPositions.pop_back();
    inspector.frame([&] { debugger.pickCalls(w, 10.0f, 10.0f); });
    // A pick that hits something replaces the earlier list; the raw call does not linger from the
    // first pick.
    EXPECT_EQ(debugger.popupCalls, (std::vector<CallIndices>{{0, 0, 1}, {0, 0, 0}}));
}

// The depth of a hit is interpolated across the triangle's corners, 0 and 1 both count, and
// a call's later triangle is tried when its first one misses.
TEST(Debugger, PickingInterpolatesDepthAndTriesEveryTriangle) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    Prism::Workload& w = b.workload;
    // Like the helper of the test before, but with a depth per corner, so that the depth under the
    // cursor can differ from the depth at the corners.
    auto triangle = [&](float z0, float z1, float z2, float x0) {
        const uint32_t first = uint32_t(w.screenPositions.size());
        w.screenPositions.push_back({x0, 0.0f, z0, 0.0f});
        w.screenPositions.push_back({x0 + 40.0f, 0.0f, z1, 0.0f});
        w.screenPositions.push_back({x0, 40.0f, z2, 0.0f});
        for (uint32_t i = 0; i < 3; i++) {
            w.faceIndices.push_back(first + i);
        }
    };
    b.pair();
    b.projection(1);
    // Has to run before the call's triangles are added: it takes the current end of the face index
    // list as the call's start.
    auto call = [&](uint32_t triangles) {
        b.call(triangles);
        b.lastEntry().faceStart = uint32_t(w.faceIndices.size());
    };
    // At (10, 10) the weights of the second and third corners are both 1/4.
    call(1);
    triangle(0.2f, 0.6f, 0.6f, 0.0f);  // 0.2 + 0.4 / 4 + 0.4 / 4 = 0.4
    // Calls 1 and 2, at 0.45 and 0.3, bracket the interpolated 0.4. Using the first corner's 0.2
    // would list call 0 ahead of call 2, and using the corners' mean, about 0.47, would list it
    // after call 1.
    call(1);
    triangle(0.45f, 0.45f, 0.45f, 0.0f);
    call(1);
    triangle(0.3f, 0.3f, 0.3f, 0.0f);
    call(2);
    triangle(0.1f, 0.1f, 0.1f, 100.0f);  // elsewhere
    triangle(0.35f, 0.35f, 0.35f, 0.0f);
    call(1);
    triangle(1.0f, 1.0f, 1.0f, 0.0f);
    call(1);
    triangle(0.0f, 0.0f, 0.0f, 0.0f);
    call(1);
    triangle(-0.01f, -0.01f, -0.01f, 0.0f);
    inspector.frame([&] { debugger.pickCalls(w, 10.0f, 10.0f); });
    // The depths in order are 0 (call 5), 0.3 (call 2), 0.35 (call 3), 0.4 (call 0), 0.45 (call 1)
    // and 1 (call 4). Call 6 at -0.01 falls outside the range and is missing.
    EXPECT_EQ(debugger.popupCalls,
              (std::vector<CallIndices>{{0, 0, 5}, {0, 0, 2}, {0, 0, 3}, {0, 0, 0}, {0, 0, 1}, {0, 0, 4}}));
}

// A rectangle call's depth is 1 - n / count, n its place among the frame's calls and count
// the frame's call count, or n + 1 where the count falls short: here 1 - 1/2 against a
// triangle at 0.6, and 1 - 1/4 with a count of 4.
TEST(Debugger, PickingRectanglesAgainstTrianglesByTheirPlaceInTheFrame) {
    HeadlessInspector inspector;
    struct Case {
        uint32_t count;
        float triangleDepth;
        bool rectangleFirst;
    };
    // With a count of 1, short of the two calls, the rectangle (the second call) still takes
    // the depth of the second of two, 0.5: behind a triangle at 0.3.
    const Case cases[] = {{0, 0.6f, true}, {2, 0.6f, true}, {4, 0.6f, false}, {1, 0.3f, false}};
    for (const auto& [count, triangleDepth, rectangleFirst] : cases) {
        // A debugger per case, so that no list of an earlier case can stand in for this one's
        // result.
        Debugger debugger;
        WorkloadBuilder b;
        Prism::Workload& w = b.workload;
        b.pair();
        b.projection(1);
        b.call(1);
        b.lastEntry().faceStart = 0;
        w.screenPositions = {{0, 0, triangleDepth, 0}, {40, 0, triangleDepth, 0}, {0, 40, triangleDepth, 0}};
        w.faceIndices = {0, 1, 2};
        b.projection(3);
        b.call().rect = Prism::FixedPointRect(0, 0, 80, 80);
        // Overrides the count the builder kept while adding the two calls, and so has to come
        // after them. A count of 0 or 1 is short of the rectangle's place n = 1, and n + 1 = 2 is
        // used: 1 - 1/2 = 0.5. A plain 1 - 1/1 = 0 would put the rectangle in front of the
        // triangle at 0.3.
        w.drawCallCount = count;
        inspector.frame([&] { debugger.pickCalls(w, 10.0f, 10.0f); });
        const std::vector<CallIndices> rectangleThenTriangle = {{0, 1, 0}, {0, 0, 0}};
        const std::vector<CallIndices> triangleThenRectangle = {{0, 0, 0}, {0, 1, 0}};
        EXPECT_EQ(debugger.popupCalls, rectangleFirst ? rectangleThenTriangle : triangleThenRectangle) << count;
    }
}

// A point on an edge of the triangle (0,0) (40,0) (0,40) is inside; a step past any one edge
// is not.
TEST(Debugger, PickingTakesTheTriangleEdgesInside) {
    HeadlessInspector inspector;
    struct Case {
        float x, y;
        bool hit;
    };
    // (20, 20) is on the slanted edge, where x + y = 40, while (22, 20) adds up to 42 and is just
    // past it. (0, 10) and (10, 0) are on the two legs, and (40, 0) is a corner.
    const Case cases[] = {{10, 10, true},  {20, 20, true},  {0, 10, true},   {10, 0, true},    {-4, 10, false},
                          {10, -4, false}, {22, 20, false}, {30, 30, false}, {40, 0, true}};
    for (const Case& c : cases) {
        // Must be new for each case: a pick that misses keeps the previous list, so a shared
        // debugger would still report one entry after a miss.
        Debugger debugger;
        WorkloadBuilder b;
        Prism::Workload& w = b.workload;
        b.pair();
        b.projection(1);
        b.call(1);
        b.lastEntry().faceStart = 0;
        w.screenPositions = {{0, 0, 0.5f, 0}, {40, 0, 0.5f, 0}, {0, 40, 0.5f, 0}};
        w.faceIndices = {0, 1, 2};
        inspector.frame([&] { debugger.pickCalls(w, c.x, c.y); });
        EXPECT_EQ(debugger.popupCalls.size(), c.hit ? 1u : 0u) << c.x << " " << c.y;
    }
}

TEST(Debugger, ThePopupListsFittingEntriesAndAClickOpensExactlyThatBranch) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    rectangles(b);
    // The game editor picks and then draws the popup in one frame (the popup opens at the
    // mouse).
    inspector.io([](ImGuiIO& io) { io.MousePos = ImVec2(10.0f, 10.0f); });
    // A frame without the popup hovers nothing.
    debugger.hoveredPairIndex = 1;
    // The hover indices are set to arbitrary values first, so that finding kNoCall afterwards
    // proves the call reset them.
    debugger.hoveredProjectionIndex = 2;
    debugger.hoveredCallIndex = 3;
    inspector.frame([&] { EXPECT_FALSE(debugger.drawCallIndicesPopup(b.workload)); });
    EXPECT_EQ(debugger.hoveredPairIndex, Debugger::kNoCall);
    EXPECT_EQ(debugger.hoveredProjectionIndex, Debugger::kNoCall);
    EXPECT_EQ(debugger.hoveredCallIndex, Debugger::kNoCall);
    // The picking frame opens the popup and nothing has been clicked, hence false. ImGui lays out
    // an auto-sized window hidden in the frame it appears, so the list and the window are checked
    // after one more frame.
    std::string text = inspector.capture([&] {
        debugger.pickCalls(b.workload, 10.0f, 10.0f);
        EXPECT_FALSE(debugger.drawCallIndicesPopup(b.workload));
    });
    text = inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_TRUE(has(text, "Framebuffers #0 - Rectangle #0 - Call #1")) << text;
    // The popup sizes itself to its list, has no title bar and keeps no settings.
    inspector.io([](ImGuiIO&) {
        const ImGuiWindowFlags wanted =
            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
        const ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* window : GImGui->Windows) {
            // ImGui names popup windows itself, with this prefix and a number, so the window is
            // found by the prefix.
            if (std::strncmp(window->Name, "##Popup_", 8) == 0) {
                popup = window;
            }
        }
        ASSERT_NE(popup, nullptr);
        for (ImGuiWindowFlags flag :
             {ImGuiWindowFlags_AlwaysAutoResize, ImGuiWindowFlags_NoTitleBar, ImGuiWindowFlags_NoSavedSettings}) {
            EXPECT_EQ(popup->Flags & flag, flag) << flag;
        }
        // Masks out the three wanted flags and ImGui's own popup flag; anything left over is a
        // flag that was not expected, so adding one to the popup fails here.
        EXPECT_EQ(popup->Flags & ~(wanted | ImGuiWindowFlags_Popup), 0) << popup->Flags;
        // No entry is drawn as selected: none has the header colour behind it.
        const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
        int headerVertices = 0;
        // A selected entry would have a filled background, whose vertices carry the header colour.
        // Counting vertices of that colour in the popup's draw list finds it without knowing where
        // the entry is.
        for (const ImDrawVert& vertex : popup->DrawList->VtxBuffer) {
            headerVertices += vertex.col == header ? 1 : 0;
        }
        EXPECT_EQ(headerVertices, 0);
    });
    EXPECT_TRUE(has(text, "Framebuffers #0 - Rectangle #0 - Call #0"));
    // The mouse is still at the point where the popup opened, which is its corner and not an
    // entry.
    EXPECT_EQ(debugger.hoveredCallIndex, Debugger::kNoCall);

    // The mouse over the first entry (call 1, listed first) hovers that call: all three
    // indices and the hover colour on its slot.
    inspector.io([](ImGuiIO& io) {
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::strncmp(window->Name, "##Popup_", 8) == 0) {
                // CursorStartPos is where the window's content begins, so a few pixels further is
                // inside the first entry whatever the padding is.
                io.MousePos = ImVec2(window->DC.CursorStartPos.x + 4.0f, window->DC.CursorStartPos.y + 4.0f);
            }
        }
    });
    inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_EQ(debugger.hoveredPairIndex, 0u);
    EXPECT_EQ(debugger.hoveredProjectionIndex, 0u);
    EXPECT_EQ(debugger.hoveredCallIndex, 1u);
    // One slot for each call of the whole frame, not for each entry of the popup: the second
    // pair's call has the third.
    ASSERT_EQ(debugger.highlightColors.size(), 3u);
    EXPECT_EQ(debugger.highlightColors[1], Prism::DebuggerColors::hover());
    EXPECT_NE(debugger.highlightColors[0], Prism::DebuggerColors::hover());
    // Moves the mouse off the entries, so that the following steps run without a hover.
    inspector.io([](ImGuiIO& io) { io.MousePos = ImVec2(10.0f, 10.0f); });

    // The newer frame has one call less: its entry is not listed.
    b.workload.framebufferPairs[0].projections[0].drawCount = 1;
    text = inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_FALSE(has(text, "Call #1"));
    EXPECT_TRUE(has(text, "Call #0"));
    // One with no projection, or no pair, left (their records still there): nothing listed.
    b.workload.framebufferPairs[0].projectionCount = 0;
    text = inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_FALSE(has(text, "Call #0")) << text;
    b.workload.framebufferPairs[0].projectionCount = 1;
    b.workload.pairCount = 0;
    text = inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_FALSE(has(text, "Call #0")) << text;
    b.workload.pairCount = 1;
    // The entry returns once both counts cover it again. Entries that do not fit the frame are
    // therefore passed over while drawing, not removed from the list.
    text = inspector.capture([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_TRUE(has(text, "Call #0")) << text;

    // A click on the entry (activated as a click would) selects it and closes the popup.
    const ImGuiID entry = inspector.widgetId("##Popup_", "Framebuffers #0 - Rectangle #0 - Call #0");
    // 0 is ImGui's value for no id; activating it would click nothing and the checks below would
    // fail for an unclear reason.
    ASSERT_NE(entry, 0u);
    bool result = false;
    inspector.frame([&] {
        // ImGui carries out such a request in the frame after it is made. The first frame's result
        // is therefore ignored and the next frame's is the one kept.
        ImGui::ActivateItem(entry);
        debugger.drawCallIndicesPopup(b.workload);
    });
    inspector.frame([&] { result = debugger.drawCallIndicesPopup(b.workload); });
    // True is reported in the frame of the click. The popup passes the chosen call on through the
    // selected indices and openSelection, which the tree and the tab use below.
    EXPECT_TRUE(result);
    EXPECT_TRUE(debugger.openSelection);
    EXPECT_EQ(debugger.selectedPairIndex, 0u);
    EXPECT_EQ(debugger.selectedProjectionIndex, 0u);
    EXPECT_EQ(debugger.selectedCallIndex, 0u);
    EXPECT_EQ(debugger.selectedLoadIndex, -1);
    EXPECT_EQ(debugger.selectedTileIndex, -1);

    // The popup is closed now, and its list emptied.
    inspector.frame([&] { debugger.drawCallIndicesPopup(b.workload); });
    EXPECT_TRUE(debugger.popupCalls.empty());

    // A tree whose headers follow the selection: the user had the second pair open.
    std::vector<std::string> opened;
    // Stands in for the game editor's tree: one header per pair with one per projection inside,
    // noting in opened which of them are open.
    auto tree = [&] {
        ImGui::Begin("Game editor");
        for (uint32_t p = 0; p < b.workload.pairCount; p++) {
            ImGui::PushID(int(p));
            // Called directly before the header it is meant for, since it decides how the next
            // header is shown. The returned value says whether this header is on the way to the
            // selection, and the inner level needs it: projection 0 of another pair is not the
            // selected one.
            const bool pairOnPath = debugger.forceSelectionOpenState(p == debugger.selectedPairIndex);
            if (ImGui::CollapsingHeader(Prism::framebufferPairLabel(p).c_str())) {
                opened.push_back(Prism::framebufferPairLabel(p));
                const Prism::FramebufferPair& pair = b.workload.framebufferPairs[p];
                for (uint32_t j = 0; j < pair.projectionCount; j++) {
                    ImGui::PushID(int(j));
                    debugger.forceSelectionOpenState(pairOnPath && j == debugger.selectedProjectionIndex);
                    if (ImGui::CollapsingHeader(Prism::projectionLabel(b.workload, p, j).c_str())) {
                        opened.push_back(Prism::projectionLabel(b.workload, p, j));
                    }
                    ImGui::PopID();
                }
            }
            ImGui::PopID();
        }
        ImGui::End();
    };
    // The pending selection is put aside while the frame below prepares the second pair's header,
    // then restored so that the tree sees it.
    const bool pending = debugger.openSelection;
    debugger.openSelection = false;
    inspector.frame([&] {
        ImGui::Begin("Game editor");
        // The window name, the pushed number and the label together make the header's id, so they
        // have to match what the tree uses for pair 1; otherwise another header would be opened.
        ImGui::PushID(1);
        ImGui::SetNextItemOpen(true);
        ImGui::CollapsingHeader(Prism::framebufferPairLabel(1).c_str());
        ImGui::PopID();
        ImGui::End();
    });
    debugger.openSelection = pending;
    opened.clear();
    inspector.frame(tree);
    // Both levels open within one frame, so openSelection has to stay set from the outer header to
    // the inner one. It is cleared by the tab's draw, after the tree.
    EXPECT_EQ(opened, (std::vector<std::string>{"Framebuffers #0", "Rectangle #0"}));

    // The tab's draw ends the pending selection.
    drawTab(inspector, debugger, b.workload);
    EXPECT_FALSE(debugger.openSelection);
}

// A projection for row vectors, with -1 in the last column of the third row. The planes can be
// read back from two elements: for 1 and 10, m[2][2] = -11/9 and m[3][2] = -20/9, so near =
// m[3][2] / (m[2][2] - 1) = 1 and far = m[3][2] / (m[2][2] + 1) = 10.
float4x4 perspective(float nearPlane, float farPlane, float fov) {
    float4x4 m;
    m[0][0] = 1.0f / std::tan(fov / 2.0f);
    m[1][1] = 1.0f / std::tan(fov / 2.0f);
    m[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[2][3] = -1.0f;
    m[3][2] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

TEST(Debugger, TheFreeCameraStartsAtTheLastPairsFirstPerspective) {
    WorkloadBuilder b;
    b.pair();
    // The second argument picks the entry in the transform lists. The first pair's perspective
    // projection uses entry 0 and the last pair's first one entry 1, so a camera started from the
    // wrong pair would show a different view.
    b.projection(2, 0);
    b.projection(1, 0);
    b.call();
    b.pair(0x300000);
    b.projection(1, 1);
    b.call();
    b.projection(1, 0);
    b.call();
    Prism::Workload& w = b.workload;
    w.viewTransforms = {Prism::translationMatrix(1, 2, 3), Prism::translationMatrix(0, 0, -50)};
    w.projTransforms = {perspective(1, 10, 1.0f), perspective(2, 100, 0.8f)};

    Debugger debugger;
    debugger.enableFreeCamera(w);
    const DebuggerCamera& camera = debugger.camera;
    EXPECT_TRUE(camera.enabled);
    // The projection's position within the last pair. It differs from the pair's index and from
    // its transform index, which are both 1.
    EXPECT_EQ(camera.targetIndex, 0u);
    EXPECT_EQ(camera.view, w.viewTransforms[1]);
    // The view moves by -50 along z, so its inverse has to move by +50.
    EXPECT_NEAR(camera.inverseView[3][2], 50.0f, 1e-4f);
    EXPECT_EQ(camera.projection, w.projTransforms[1]);
    EXPECT_NEAR(camera.nearPlane, 2.0f, 1e-3f);
    // The wider tolerance belongs to the far plane: it comes from m[2][2] + 1, here about -1.041 +
    // 1, and this subtraction of nearly equal numbers magnifies rounding.
    EXPECT_NEAR(camera.farPlane, 100.0f, 0.05f);
    EXPECT_NEAR(camera.fieldOfView, 0.8f, 1e-5f);

    // Without a perspective projection the camera keeps what it had.
    WorkloadBuilder flat;
    flat.pair();
    // Type 2 is orthographic, so there is nothing for the camera to start from. It is still
    // switched on, but its matrices stay those of a new record.
    flat.projection(2);
    flat.call();
    Debugger fresh;
    fresh.enableFreeCamera(flat.workload);
    EXPECT_TRUE(fresh.camera.enabled);
    EXPECT_EQ(fresh.camera.view, Prism::identityMatrix());
    EXPECT_EQ(fresh.camera.inverseView, float4x4{});
    EXPECT_EQ(fresh.camera.projection, float4x4{});

    // A projection without a perspective part leaves finite planes.
    w.projTransforms[1] = float4x4{};
    // Names the pair and the projection directly. Pair 1, projection 0 is the one using transform
    // entry 1, which was just cleared.
    debugger.initFreeCamera(w, 1, 0);
    EXPECT_TRUE(std::isfinite(debugger.camera.nearPlane) && std::isfinite(debugger.camera.farPlane) &&
                std::isfinite(debugger.camera.fieldOfView));
}

TEST(Debugger, TheFreeCameraCheckboxStartsTheCamera) {
    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    b.pair();
    b.projection(1, 0);
    b.call();
    b.workload.viewTransforms = {Prism::translationMatrix(4, 5, 6)};
    b.workload.projTransforms = {perspective(1, 10, 1.0f)};
    // The checkbox has to be drawn once before its id can be looked up. The activation below
    // likewise takes effect while the tab is drawn, so a draw follows it.
    drawTab(inspector, debugger, b.workload);
    const ImGuiID checkbox = inspector.widgetId("##debugger", "Free Camera Enabled");
    ASSERT_NE(checkbox, 0u);
    inspector.activate(checkbox);
    drawTab(inspector, debugger, b.workload);
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.view, b.workload.viewTransforms[0]);
    // Switching it off keeps the matrices.
    inspector.activate(checkbox);
    drawTab(inspector, debugger, b.workload);
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.view, b.workload.viewTransforms[0]);
}

TEST(Debugger, FreeCameraMouseControl) {
    // The default planes are 1 and 1000, so a movement across the full display shifts the view by
    // 999 / 5 = 199.8 units.
    const float speed = (1000.0f - 1.0f) / 5.0f;
    // One drag from (0, 0) to the cursor position with its keys and flags. Movement is measured as
    // a share of the display: (1280, 0) and (640, 360) on 1280 x 720 both add up to 1 for the
    // dolly, whereas the pan uses 0.5 for each axis and turns y around.
    struct Row {
        const char* what;
        std::vector<int> keys;
        Prism::CursorPosition cursor;
        Prism::CursorPosition display;
        bool middle, enabled, imguiWantsMouse;
        float expected[3];  // the view's translation afterwards
    };
    const Row rows[] = {
        {"dolly, full width", {SDL_SCANCODE_LCTRL}, {1280, 0}, {1280, 720}, true, true, false, {0, 0, speed}},
        {"dolly, diagonal", {SDL_SCANCODE_LCTRL}, {640, 360}, {1280, 720}, true, true, false, {0, 0, speed}},
        {"control wins over alt",
         {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT},
         {1280, 0},
         {1280, 720},
         true,
         true,
         false,
         {0, 0, speed}},
        {"pan", {}, {640, 360}, {1280, 720}, true, true, false, {speed * 0.5f, -speed * 0.5f, 0}},
        {"right control pans", {SDL_SCANCODE_RCTRL}, {640, 360}, {1280, 720}, true, true, false,
         {speed * 0.5f, -speed * 0.5f, 0}},
        {"right alt pans", {SDL_SCANCODE_RALT}, {640, 360}, {1280, 720}, true, true, false,
         {speed * 0.5f, -speed * 0.5f, 0}},
        {"over an ImGui window", {SDL_SCANCODE_LCTRL}, {1280, 0}, {1280, 720}, true, true, true, {0, 0, 0}},
        {"middle button up", {SDL_SCANCODE_LCTRL}, {1280, 0}, {1280, 720}, false, true, false, {0, 0, 0}},
        {"camera off", {SDL_SCANCODE_LCTRL}, {1280, 0}, {1280, 720}, true, false, false, {0, 0, 0}},
        {"no display size", {SDL_SCANCODE_LCTRL}, {1280, 0}, {0, 720}, true, true, false, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        // A new inspector for each row, since held keys and buttons would otherwise carry over
        // into the next one.
        HeadlessInspector inspector;
        inspector.io([&](ImGuiIO& io) {
            // Index 2 is the middle button in ImGui's mouse array.
            io.MouseDown[2] = row.middle;
            for (int key : row.keys) {
                io.KeysDown[key] = true;
            }
        });
        DebuggerCamera camera;
        camera.enabled = row.enabled;
        Prism::CursorPosition last;
        inspector.frame([&] {
            if (row.imguiWantsMouse) {
                // Set inside the frame because ImGui works this flag out anew at the start of each
                // frame and would overwrite an earlier value.
                ImGui::GetIO().WantCaptureMouse = true;
            }
            DebuggerCamera::processMouse(last, camera, row.cursor, row.display);
        });
        // The last position follows the cursor in every row, also where the camera must not move.
        // Otherwise the distance covered in the meantime would arrive as one jump when the next
        // drag begins.
        EXPECT_EQ(last.x, row.cursor.x) << row.what;
        EXPECT_EQ(last.y, row.cursor.y) << row.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(camera.view[3][i], row.expected[i], 1e-3f) << row.what << " " << i;
        }
        // The record's inverse starts all zero, so this shows that the dolly brings the inverse
        // along with the view. Undoing a shift of +199.8 is one of -199.8.
        if (row.expected[2] != 0.0f) {
            EXPECT_NEAR(camera.inverseView[3][2], -row.expected[2], 1e-3f) << row.what;
        }
    }
}

// The camera's matrix product and inverse against products worked out here in double: a
// non-symmetric product both ways round, a general matrix times its inverse, and the
// singular and non-finite matrices that leave the output as it was.
TEST(Debugger, CameraMatrixProductAndInverse) {
    const float4x4 a = {{{2, 1, 0, 3}, {1, 3, 2, 0}, {0, 1, 4, 1}, {1, 0, 1, 5}}};
    const float4x4 b = {{{1, 2, 3, 4}, {0, 1, -1, 2}, {5, 0, 1, 1}, {2, -3, 0, 1}}};
    // Row by column, in double. The entries are small whole numbers, which float also multiplies
    // and adds exactly, so the product can be compared for equality; the inverse needs a
    // tolerance.
    const auto product = [](const float4x4& p, const float4x4& q) {
        std::array<std::array<double, 4>, 4> out{};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                for (int k = 0; k < 4; k++) out[r][c] += double(p[r][k]) * double(q[k][c]);
        return out;
    };
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
        const float4x4 got = Prism::camera::multiply(p, q);
        const auto expected = product(p, q);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) EXPECT_EQ(double(got[r][c]), expected[r][c]) << r << c;
    }
    // Shows that the chosen matrices do not commute. If they did, a product with swapped operands
    // would pass the check above.
    EXPECT_NE(Prism::camera::multiply(a, b), Prism::camera::multiply(b, a));

    for (const float4x4& m : {a, b}) {
        float4x4 inverse = {};
        ASSERT_TRUE(Prism::camera::invert(m, inverse));
        const auto identity = product(m, inverse);
        // The inverse is tried from both sides, so an error that shows up on one side only is
        // still caught.
        const auto identityLeft = product(inverse, m);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                EXPECT_NEAR(identity[r][c], r == c ? 1.0 : 0.0, 1e-5) << r << c;
                EXPECT_NEAR(identityLeft[r][c], r == c ? 1.0 : 0.0, 1e-5) << r << c;
            }
        }
    }
    // Filled with a known matrix, so that any write by a failing inversion would be visible.
    float4x4 kept = b;
    float4x4 singular = a;
    singular[3] = singular[0];  // two equal rows
    EXPECT_FALSE(Prism::camera::invert(singular, kept));
    EXPECT_EQ(kept, b);
    float4x4 notFinite = a;
    notFinite[1][2] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Prism::camera::invert(notFinite, kept));
    EXPECT_EQ(kept, b);
}

TEST(Debugger, FreeCameraOrbit) {
    HeadlessInspector inspector;
    inspector.io([](ImGuiIO& io) {
        // The middle button together with the left Alt key selects the orbit; without the key the
        // same drag pans.
        io.MouseDown[2] = true;
        io.KeysDown[SDL_SCANCODE_LALT] = true;
    });
    DebuggerCamera camera;
    camera.enabled = true;
    Prism::CursorPosition last;
    // The start record's inverse view is all zero: the orbit would leave a singular matrix.
    inspector.frame([&] { DebuggerCamera::processMouse(last, camera, {128, 0}, {1280, 720}); });
    EXPECT_EQ(camera.view, Prism::identityMatrix());

    // Gives the camera a position of (1, 2, 3) and a view that is the exact inverse, so that the
    // orbit has a basis to turn.
    camera.inverseView = Prism::identityMatrix();
    camera.inverseView[3] = {1, 2, 3, 1};
    camera.view = Prism::translationMatrix(-1, -2, -3);
    // The frame above left the last position at (128, 0). Without this reset the same cursor
    // position would be no movement at all.
    last = {0, 0};
    inspector.frame([&] { DebuggerCamera::processMouse(last, camera, {128, 0}, {1280, 720}); });
    // A drag of 128 out of 1280 pixels is 0.1 of the width, and five radians per full width make
    // this 0.5 radians.
    const float a = 5.0f * 0.1f;
    // inverseView's basis becomes the rotation about Y; the position stays.
    EXPECT_NEAR(camera.inverseView[0][0], std::cos(a), 1e-5f);
    EXPECT_NEAR(camera.inverseView[0][2], std::sin(a), 1e-5f);
    EXPECT_NEAR(camera.inverseView[2][0], -std::sin(a), 1e-5f);
    EXPECT_EQ(camera.inverseView[3], (Prism::float4{1, 2, 3, 1}));
    // The view has to be rebuilt from the turned inverse; if one of the two were left behind,
    // their product would not be the identity.
    const float4x4 product = Prism::camera::multiply(camera.view, camera.inverseView);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
        }
    }

    // Both axes from a turned basis W: the new basis is X(5 dy) x (W x Y(5 dx)).
    using M3 = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M3& p, const M3& q) {
        M3 out{};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                for (int k = 0; k < 3; k++) out[r][c] += p[r][k] * q[k][c];
        return out;
    };
    // A start basis turned by 0.3 about z, then 128 / 1280 = 0.1 horizontally for 0.5 radians and
    // 144 / 720 = 0.2 vertically for 1 radian. The start turn makes the order of the three factors
    // matter.
    const double z = 0.3, ay = 5.0 * 0.1, bx = 5.0 * 0.2;
    const M3 w = {{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    const M3 aboutY = {{{std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}}};
    const M3 aboutX = {{{1, 0, 0}, {0, std::cos(bx), -std::sin(bx)}, {0, std::sin(bx), std::cos(bx)}}};
    const M3 expected = mul(aboutX, mul(w, aboutY));
    // Replaces just the inverse view. The view still belongs to the previous orbit, so the
    // expected result is reached only if the orbit starts from the inverse.
    camera.inverseView = Prism::identityMatrix();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) camera.inverseView[r][c] = float(w[r][c]);
    camera.inverseView[3] = {4, 5, 6, 1};
    last = {0, 0};
    inspector.frame([&] { DebuggerCamera::processMouse(last, camera, {128, 144}, {1280, 720}); });
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(camera.inverseView[r][c], expected[r][c], 1e-5) << r << "," << c;
        }
        // The last column must stay exactly 0 in the three basis rows, or the matrix would no
        // longer be a plain rotation and translation.
        EXPECT_EQ(camera.inverseView[r][3], 0.0f);
    }
    EXPECT_EQ(camera.inverseView[3], (Prism::float4{4, 5, 6, 1}));
}

// Combiner words with the given raw inputs in one cycle.
struct CombinerWords {
    uint32_t l = 0, h = 0;
};

// The fields are 4 bits for a and b, 5 for c and 3 for d. Nothing is masked, so a larger value
// would spill into a neighbour. In cycle 0, a = 1 and c = 4 give l = 0x120000; in cycle 1 the same
// values give l = 0x24.
CombinerWords colorInputs(uint32_t cycle, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    CombinerWords w;
    if (cycle == 0) {
        w.l = (a << 20) | (c << 15);
        w.h = (b << 28) | (d << 15);
    } else {
        w.l = (a << 5) | c;
        w.h = (b << 24) | (d << 6);
    }
    return w;
}

// Every alpha field is 3 bits wide. Cycle 0 spreads them over both words, while cycle 1 keeps all
// four in h and leaves l at 0. The positions fall in the gaps between the colour fields, so colour
// and alpha words can be combined without overlap.
CombinerWords alphaInputs(uint32_t cycle, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    CombinerWords w;
    if (cycle == 0) {
        w.l = (a << 12) | (c << 9);
        w.h = (b << 12) | (d << 9);
    } else {
        w.h = (a << 21) | (b << 3) | (c << 18) | d;
    }
    return w;
}

TEST(Debugger, CombinerFormulas) {
    // The inputs form (a - b) * c + d. The number in brackets is the raw field value, and what it
    // selects depends on the position: a colour 7 is noise in a, K4 in b and zero in d.
    struct Row {
        bool alpha;
        uint32_t cycle, a, b, c, d;
        const char* text;
    };
    const Row rows[] = {
        {false, 0, 1, 0, 4, 0, "(C_TEXEL0(1) - C_COMBINED(0)) * C_SHADE(4) + C_COMBINED(0)"},
        {false, 1, 1, 0, 4, 0, "(C_TEXEL0(1) - C_COMBINED(0)) * C_SHADE(4) + C_COMBINED(0)"},
        {false, 0, 7, 6, 15, 6, "(C_NOISE(7) - C_KEY_CENTER(6)) * C_K5(15) + C_ONE(6)"},
        {false, 1, 6, 7, 6, 7, "(C_ONE(6) - C_K4(7)) * C_KEY_SCALE(6) + C_ZERO(7)"},
        {false, 0, 15, 8, 31, 5, "(C_ZERO(15) - C_ZERO(8)) * C_ZERO(31) + C_ENVIRONMENT(5)"},
        {false, 1, 8, 15, 14, 3, "(C_ZERO(8) - C_ZERO(15)) * C_PRIM_LOD_FRAC(14) + C_PRIMITIVE(3)"},
        {false, 0, 2, 3, 16, 4, "(C_TEXEL1(2) - C_PRIMITIVE(3)) * C_ZERO(16) + C_SHADE(4)"},
        {true, 0, 1, 7, 0, 6, "(A_TEXEL0(1) - A_ZERO(7)) * A_LOD_FRACTION(0) + A_ONE(6)"},
        {true, 1, 6, 5, 6, 2, "(A_ONE(6) - A_ENVIRONMENT(5)) * A_PRIM_LOD_FRAC(6) + A_TEXEL1(2)"},
        {true, 1, 0, 4, 7, 3, "(A_COMBINED(0) - A_SHADE(4)) * A_ZERO(7) + A_PRIMITIVE(3)"},
    };
    for (const Row& row : rows) {
        const CombinerWords w = row.alpha ? alphaInputs(row.cycle, row.a, row.b, row.c, row.d)
                                          : colorInputs(row.cycle, row.a, row.b, row.c, row.d);
        // The other cycle's fields set to all ones must not leak in.
        const CombinerWords other = row.alpha ? alphaInputs(1 - row.cycle, 7, 7, 7, 7)
                                              : colorInputs(1 - row.cycle, 15, 15, 31, 7);
        // The two cycles use separate bits, so OR joins them into one pair of words. A formula
        // that read a field too wide or at the other cycle's place would print other numbers.
        const std::string text = row.alpha ? Prism::combinerAlphaFormula(w.l | other.l, w.h | other.h, row.cycle)
                                           : Prism::combinerColorFormula(w.l | other.l, w.h | other.h, row.cycle);
        EXPECT_EQ(text, row.text);
    }
    // Here the argument is a name index, not a raw field value. The names run from 0 to 20, and 21
    // is the first index without one.
    EXPECT_STREQ(Prism::combinerColorInputName(20), "C_ZERO");
    EXPECT_STREQ(Prism::combinerColorInputName(21), "C_UNKNOWN");
}

// Every raw value of each input, in both cycles, against the combiner's own table of what
// each field selects; the other three inputs stay at raw 0 ("C_COMBINED"/"A_COMBINED",
// "A_LOD_FRACTION" for alpha C).
TEST(Debugger, EveryRawCombinerInputHasItsName) {
    // The order is that of the name index, so C_ZERO is at 20. The tables below turn a raw value
    // into such an index.
    const char* colour[21] = {"C_COMBINED",     "C_TEXEL0",       "C_TEXEL1",         "C_PRIMITIVE",
                              "C_SHADE",        "C_ENVIRONMENT",  "C_KEY_CENTER",     "C_KEY_SCALE",
                              "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA",
                              "C_SHADE_ALPHA",  "C_ENV_ALPHA",    "C_LOD_FRACTION",   "C_PRIM_LOD_FRAC",
                              "C_NOISE",        "C_K4",           "C_K5",             "C_ONE",
                              "C_ZERO"};
    // Name index of each raw value, per input.
    const std::vector<uint32_t> colourA = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
    const std::vector<uint32_t> colourB = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
    // The only input with 32 raw values. Its numbering leaves the name order at raw 6, which is
    // the key scale (7), so raw 7 to 14 are one lower than their name index; raw 15 is K5 (18),
    // and 16 and up are zero.
    const std::vector<uint32_t> colourC = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18,
                                           20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    // With 3 bits there are eight values: the first six match the name index, 6 is one and 7 is
    // zero.
    const std::vector<uint32_t> colourD = {0, 1, 2, 3, 4, 5, 19, 20};
    const char* alphaABD[8] = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                               "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
    // Differs from the other alpha inputs in two places: raw 0 is the LOD fraction instead of the
    // combined alpha, and raw 6 the primitive LOD fraction instead of one.
    const char* alphaC[8] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                             "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};
    auto term = [](const char* name, uint32_t raw) { return std::string(name) + "(" + std::to_string(raw) + ")"; };
    for (uint32_t cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE(cycle);
        const std::vector<uint32_t>* colourTables[4] = {&colourA, &colourB, &colourC, &colourD};
        // One input at a time runs through its values while the others stay 0, so a failure points
        // at a single field. That makes 16 + 16 + 32 + 8 = 72 colour formulas per cycle.
        for (int input = 0; input < 4; input++) {
            for (uint32_t raw = 0; raw < colourTables[input]->size(); raw++) {
                uint32_t r[4] = {0, 0, 0, 0};
                r[input] = raw;
                std::string t[4];
                for (int k = 0; k < 4; k++) {
                    // From raw value to table entry to name: for the third input at raw 15 the
                    // table gives 18, and the expected term is "C_K5(15)".
                    t[k] = term(colour[(*colourTables[k])[r[k]]], r[k]);
                }
                const CombinerWords w = colorInputs(cycle, r[0], r[1], r[2], r[3]);
                EXPECT_EQ(Prism::combinerColorFormula(w.l, w.h, cycle),
                          "(" + t[0] + " - " + t[1] + ") * " + t[2] + " + " + t[3])
                    << "colour input " << input << " raw " << raw;
            }
        }
        for (int input = 0; input < 4; input++) {
            for (uint32_t raw = 0; raw < 8; raw++) {
                uint32_t r[4] = {0, 0, 0, 0};
                r[input] = raw;
                const CombinerWords w = alphaInputs(cycle, r[0], r[1], r[2], r[3]);
                EXPECT_EQ(Prism::combinerAlphaFormula(w.l, w.h, cycle),
                          "(" + term(alphaABD[r[0]], r[0]) + " - " + term(alphaABD[r[1]], r[1]) + ") * " +
                              term(alphaC[r[2]], r[2]) + " + " + term(alphaABD[r[3]], r[3]))
                    << "alpha input " << input << " raw " << raw;
            }
        }
    }
}

TEST(Debugger, Labels) {
    WorkloadBuilder b;
    b.pair();
    // Types 1 to 4 have names; 0 and 9 lie on either side of that range and are expected as
    // unknown. The number in a label is the projection's place in its pair, not its type.
    for (uint32_t type : {1u, 2u, 3u, 4u, 0u, 9u}) {
        b.projection(type);
    }
    const char* names[] = {"Perspective #0", "Orthographic #1", "Rectangle #2", "Triangle #3", "Unknown #4",
                           "Unknown #5"};
    for (uint32_t j = 0; j < 6; j++) {
        EXPECT_EQ(Prism::projectionLabel(b.workload, 0, j), names[j]);
    }
    EXPECT_EQ(Prism::framebufferPairLabel(12), "Framebuffers #12");
}

// Frames whose records point anywhere: the tab, the picking and the popup only follow what
// lies inside the frame's lists (run under AddressSanitizer in CI).
TEST(Debugger, ArbitraryIndicesInAFrameAreNeverFollowedOutOfItsLists) {
    HeadlessInspector inspector;
    inspector.io([](ImGuiIO& io) { io.MousePos = ImVec2(10.0f, 10.0f); });
    // A fixed seed, so that a failing round comes up again when the same build is run once more.
    uint32_t seed = 0x1234567u;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits first, since the lowest bits of a generator modulo a power of two
        // repeat after few steps. The result lies in 0 to bound - 1, and bound must not be 0.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 200; round++) {
        WorkloadBuilder b;
        Prism::Workload& w = b.workload;
        const uint32_t pairs = 1 + next(3);
        for (uint32_t p = 0; p < pairs; p++) {
            b.pair(0x100000 * (p + 1));
            const uint32_t projections = 1 + next(3);
            for (uint32_t j = 0; j < projections; j++) {
                // Types 0 to 5 include ones without a meaning, and the transform index reaches 3
                // although the lists below hold at most two entries.
                b.projection(next(6), next(4));
                const uint32_t calls = 1 + next(4);
                for (uint32_t c = 0; c < calls; c++) {
                    // Half of the calls claim 0xFFFFFFFF triangles. Three indices for each do not
                    // fit into 32 bits, so an end position computed in that width would wrap.
                    Prism::DrawCall& call = b.call(next(2) == 0 ? next(8) : 0xFFFFFFFFu);
                    call.tileStart = next(2) == 0 ? next(8) : 0xFFFFFFF0u;
                    call.tileCount = next(6);
                    // Any 16-bit value, against a group table of at most four entries.
                    call.minWorldIndex = uint16_t(next(0x10000));
                    // The two corners are drawn independently, so some rectangles are inverted and
                    // some begin left of or above the display.
                    call.rect = Prism::FixedPointRect(int32_t(next(100)) - 20, int32_t(next(100)) - 20,
                                                      int32_t(next(100)), int32_t(next(100)));
                    // A quarter of the calls get an index close to the 32-bit maximum, far past
                    // the frame's call count, and so have no colour slot.
                    call.callIndex = next(4) == 0 ? 0xFFFFFFFFu - next(4) : call.callIndex;
                    // With a start of 0xFFFFFFFE the third corner's position is 2 further, which
                    // wraps to 0 in 32 bits and would look like a valid index.
                    b.lastEntry().faceStart = next(2) == 0 ? next(40) : 0xFFFFFFFEu;
                    b.lastEntry().rawVertexStart = next(2) == 0 ? next(20) : 0xFFFFFFFEu;
                }
            }
        }
        const uint32_t vertices = next(30);
        for (uint32_t v = 0; v < vertices; v++) {
            // Depths of 0, 0.5 and 1, so both ends of the accepted range come up often and many
            // hits have equal depth.
            w.screenPositions.push_back({float(next(40)), float(next(40)), float(next(3)) * 0.5f, 0.0f});
        }
        for (uint32_t f = next(60); f > 0; f--) {
            // Indices up to 39 against at most 29 vertices, or values near the 32-bit maximum: a
            // face index inside its list can still name a vertex that is not there.
            w.faceIndices.push_back(next(2) == 0 ? next(40) : 0xFFFFFFFFu - next(3));
        }
        w.rawPositions.resize(4 * next(30), 5.0f);
        w.rdpTiles.resize(next(10));
        // All entries share one value, which may be at or past the end of the matrix groups below,
        // so the second step of the group lookup has to be checked as well as the first.
        w.worldMatrixGroupIndices.resize(next(5), next(2) == 0 ? next(4) : 0xFFFFFFFFu);
        w.matrixGroups.resize(next(4));
        w.viewTransforms.resize(next(3));
        w.projTransforms.resize(next(3));
        // Sometimes the count says 0 although calls exist, so the count and the lists disagree.
        w.drawCallCount = next(3) == 0 ? 0 : w.drawCallCount;
        if (next(4) == 0) {
            w.pairCount += next(3);  // more pairs counted than the list holds
        }

        Debugger debugger;
        debugger.viewTransformGroups = next(2) == 0;
        debugger.viewNativeSamplers = next(2) == 0;
        debugger.viewFramebufferIndex = int32_t(next(5)) - 1;
        // The popup starts with entries from an imagined earlier frame: one that may or may not
        // fit this frame and one whose pair index is the 32-bit maximum.
        debugger.popupCalls = {{next(4), next(4), next(5)}, {0xFFFFFFFFu, 0, 0}};
        inspector.frame([&] {
            debugger.pickCalls(w, float(next(40)), float(next(40)));
            debugger.drawCallIndicesPopup(w);
        });
        drawTab(inspector, debugger, w);
        // The popup is drawn again after the tab, which has since recoloured the calls and
        // adjusted its indices.
        inspector.frame([&] { debugger.drawCallIndicesPopup(w); });
        debugger.enableFreeCamera(w);
        // Pair and projection run from 0 to 4, beyond what most frames have, and the transforms
        // they lead to may be missing too. Nothing is compared here: the round passes when every
        // step completes without an invalid access.
        debugger.initFreeCamera(w, next(5), next(5));
    }
}

}  // namespace
}  // namespace inspector_test
