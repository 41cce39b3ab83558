// The debug-draw context: its initial lists and stacks, the growth of its arrays, reset,
// layers, and the end of a frame with the back-to-front merge of the sorted set.
#include "prism/inspector/debug_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace Prism {
namespace {

void addVertex(DebugDrawContext& context, uint32_t layerIndex, uint32_t kind, bool sorted, float x, float y, float z) {
    DebugDrawVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    DebugDrawArray<DebugDrawVertexList*>& lists = sorted ? context.sortedLists : context.unsortedLists;
    lists[layerIndex * 3 + kind]->vertices.push(v);
}

TEST(DebugDraw, AFreshContextHasOneLayerAndOneEntryPerStack) {
    DebugDrawContext context;
    EXPECT_EQ(context.layerCount(), 1u);
    EXPECT_EQ(context.layerMap[0], 0);
    ASSERT_EQ(context.unsortedLists.size(), 3u);
    ASSERT_EQ(context.sortedLists.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_TRUE(context.unsortedLists[i]->vertices.empty());
        EXPECT_TRUE(context.sortedLists[i]->vertices.empty());
    }
    ASSERT_EQ(context.textLists.size(), 1u);
    EXPECT_TRUE(context.textLists[0]->empty());

    EXPECT_EQ(context.wordStack.size(), 1u);
    EXPECT_EQ(context.wordStack[0], 0xFFFFFFFFu);
    EXPECT_EQ(context.sizeStack.size(), 1u);
    EXPECT_EQ(context.sizeStack[0], 1.0f);
    EXPECT_EQ(context.alphaStack.size(), 1u);
    EXPECT_EQ(context.flagStack.size(), 1u);
    EXPECT_EQ(context.flagStack[0], 0);
    EXPECT_EQ(context.matrixStack.size(), 1u);
    EXPECT_EQ(context.matrixStack[0].m[2][2], 1.0f);
    EXPECT_EQ(context.matrixStack[0].m[0][1], 0.0f);
    EXPECT_EQ(context.idSeedStack.size(), 1u);
    EXPECT_EQ(context.idSeedStack[0], 0x811C9DC5u);
    EXPECT_EQ(context.layerStack.size(), 1u);
    EXPECT_EQ(context.layerStack[0], 0);
    EXPECT_EQ(context.primitiveKind, 3u);
    EXPECT_EQ(context.activeDepth, std::numeric_limits<float>::max());
}

TEST(DebugDraw, ArraysGrowByHalfTheirCountAndKeepTheirElementsAligned) {
    DebugDrawArray<uint64_t> values;
    const uint32_t expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 18};
    for (uint32_t i = 0; i < 13; i++) {
        values.push(i * 3);
        EXPECT_EQ(values.capacity(), expected[i]) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % alignof(uint64_t), 0u);
    }
    for (uint32_t i = 0; i < 13; i++) {
        EXPECT_EQ(values[i], i * 3);
    }
    values.clear();
    EXPECT_EQ(values.capacity(), 18u);
}

TEST(DebugDraw, LayersAreCreatedOnce) {
    DebugDrawContext context;
    context.pushLayer(0);
    EXPECT_EQ(context.layerCount(), 1u);
    EXPECT_EQ(context.unsortedLists.size(), 3u);
    EXPECT_EQ(context.layerStack.size(), 2u);

    context.pushLayer(-7);
    EXPECT_EQ(context.layerCount(), 2u);
    EXPECT_EQ(context.unsortedLists.size(), 6u);
    EXPECT_EQ(context.sortedLists.size(), 6u);
    EXPECT_EQ(context.textLists.size(), 2u);
    EXPECT_EQ(context.currentLayerIndex, 1u);

    context.pushLayer(0);
    EXPECT_EQ(context.currentLayerIndex, 0u);
    EXPECT_EQ(context.layerCount(), 2u);
}

TEST(DebugDraw, ResetTakesTheFrameInput) {
    DebugDrawContext context;
    context.reset();
    EXPECT_EQ(context.cullingPlaneCount, 0);  // every plane at +infinity

    context.frameInput.planes[0][3] = 1.0f;
    context.frameInput.planes[2][3] = -std::numeric_limits<float>::infinity();
    context.frameInput.planes[4][3] = 5.0f;
    context.frameInput.direction[0] = 3.0f;
    context.frameInput.direction[1] = 4.0f;
    context.reset();
    EXPECT_EQ(context.cullingPlaneCount, 2);
    EXPECT_EQ(context.cullingPlanes[0][3], 1.0f);
    EXPECT_EQ(context.cullingPlanes[1][3], 5.0f);
    EXPECT_FLOAT_EQ(context.frameInput.direction[0], 0.6f);
    EXPECT_FLOAT_EQ(context.frameInput.direction[1], 0.8f);
    // A direction shorter than one is lengthened to one; a zero one stays zero.
    context.frameInput.direction[0] = 0.0f;
    context.frameInput.direction[1] = 0.3f;
    context.frameInput.direction[2] = 0.4f;
    context.reset();
    EXPECT_FLOAT_EQ(context.frameInput.direction[1], 0.6f);
    EXPECT_FLOAT_EQ(context.frameInput.direction[2], 0.8f);
    for (float& component : context.frameInput.direction) {
        component = 0.0f;
    }
    context.reset();
    EXPECT_EQ(context.frameInput.direction[0], 0.0f);
    EXPECT_EQ(context.frameInput.direction[1], 0.0f);
    EXPECT_EQ(context.frameInput.direction[2], 0.0f);
    context.frameInput.dropFirstPlane = true;
    context.reset();
    EXPECT_EQ(context.cullingPlaneCount, 1);

    // A newly pressed action switches the mode once and clears the interaction; a held one
    // does nothing more; action 4 wins over 2 and 3.
    context.activeId = 9;
    context.frameInput.actions[2] = true;
    context.reset();
    EXPECT_EQ(context.mode, 1);
    EXPECT_EQ(context.activeId, 0u);
    context.activeId = 9;
    context.reset();
    EXPECT_EQ(context.mode, 1);
    EXPECT_EQ(context.activeId, 9u);
    context.frameInput.actions[2] = false;
    context.reset();
    context.frameInput.actions[2] = context.frameInput.actions[3] = context.frameInput.actions[4] = true;
    context.reset();
    EXPECT_EQ(context.mode, 0);
    context.frameInput.actions[1] = true;
    context.reset();
    EXPECT_TRUE(context.localFlag);
    context.reset();
    EXPECT_TRUE(context.localFlag);
}

// Each newly pressed action alone and in pairs: 4 gives mode 0, 2 mode 1, 3 mode 2 (in that
// order of precedence), 1 flips the local flag; any of them clears the interaction, action 0
// does nothing.
TEST(DebugDraw, EachActionAloneAndTheirPrecedence) {
    struct Case {
        const char* name;
        std::vector<int> actions;
        int32_t mode;
        bool localFlag;
        bool cleared;
    };
    const Case cases[] = {
        {"none", {}, 7, false, false},      {"action 0", {0}, 7, false, false},
        {"action 1", {1}, 7, true, true},   {"action 2", {2}, 1, false, true},
        {"action 3", {3}, 2, false, true},  {"action 4", {4}, 0, false, true},
        {"2 over 3", {2, 3}, 1, false, true}, {"4 over 3", {3, 4}, 0, false, true},
        {"4 over 2", {2, 4}, 0, false, true}, {"1 and 3", {1, 3}, 2, true, true},
    };
    for (const Case& c : cases) {
        DebugDrawContext context;
        context.reset();
        context.mode = 7;
        context.activeId = 9;
        context.hoveredId = 5;
        for (int action : c.actions) {
            context.frameInput.actions[action] = true;
        }
        context.reset();
        EXPECT_EQ(context.mode, c.mode) << c.name;
        EXPECT_EQ(context.localFlag, c.localFlag) << c.name;
        EXPECT_EQ(context.activeId, c.cleared ? 0u : 9u) << c.name;
        EXPECT_EQ(context.hoveredId, c.cleared ? 0u : 5u) << c.name;
    }
}

TEST(DebugDraw, AnEmptyFrameEndsWithNoDrawLists) {
    DebugDrawContext context;
    context.reset();
    context.endFrame();
    EXPECT_TRUE(context.frameEnded);
    EXPECT_TRUE(context.sortedThisFrame);
    EXPECT_TRUE(context.drawLists.empty());
    EXPECT_TRUE(context.textDrawLists.empty());
}

TEST(DebugDraw, UnsortedListsAndTextAreListedAgainByASecondEndButNotSorted) {
    DebugDrawContext context;
    context.pushLayer(5);
    context.reset();
    addVertex(context, 1, 1, false, 0, 0, 0);
    addVertex(context, 1, 1, false, 1, 0, 0);
    context.textLists[0]->push(DebugDrawText{});
    addVertex(context, 0, 2, true, 1, 0, 0);
    context.endFrame();
    ASSERT_EQ(context.drawLists.size(), 2u);
    EXPECT_EQ(context.drawLists[0].layer, 5u);
    EXPECT_EQ(context.drawLists[0].kind, 1u);
    EXPECT_EQ(context.drawLists[0].vertexCount, 2u);
    EXPECT_EQ(context.drawLists[1].kind, 2u);
    ASSERT_EQ(context.textDrawLists.size(), 1u);
    EXPECT_EQ(context.textDrawLists[0].layer, 0u);
    EXPECT_EQ(context.textDrawLists[0].textBuffer, &context.textBuffer);

    const DebugDrawVertex* sortedStorage = context.sortedLists[2]->vertices.data();
    context.endFrame();
    EXPECT_EQ(context.drawLists.size(), 3u);  // the unsorted list again, no second sort
    EXPECT_EQ(context.textDrawLists.size(), 2u);
    EXPECT_EQ(context.sortedLists[2]->vertices.data(), sortedStorage);

    // Reset clears counts and keeps storage.
    const uint32_t capacity = context.unsortedLists[4]->vertices.capacity();
    context.reset();
    EXPECT_TRUE(context.drawLists.empty());
    EXPECT_TRUE(context.unsortedLists[4]->vertices.empty());
    EXPECT_EQ(context.unsortedLists[4]->vertices.capacity(), capacity);
    EXPECT_FALSE(context.sortedThisFrame);
}

// A reset empties every list of every layer, the first and the last included.
TEST(DebugDraw, ResetEmptiesEveryListOfEveryLayer) {
    DebugDrawContext context;
    context.pushLayer(5);
    for (uint32_t layer = 0; layer < 2; layer++) {
        for (uint32_t kind = 0; kind < 3; kind++) {
            addVertex(context, layer, kind, false, 1, 2, 3);
            addVertex(context, layer, kind, true, 1, 2, 3);
        }
        context.textLists[layer]->push(DebugDrawText{});
    }
    context.endFrame();
    EXPECT_FALSE(context.drawLists.empty());
    ASSERT_EQ(context.textDrawLists.size(), 2u);
    EXPECT_EQ(context.textDrawLists[0].layer, 0u);
    EXPECT_EQ(context.textDrawLists[1].layer, 5u);
    context.reset();
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_TRUE(context.unsortedLists[i]->vertices.empty()) << i;
        EXPECT_TRUE(context.sortedLists[i]->vertices.empty()) << i;
    }
    EXPECT_TRUE(context.textLists[0]->empty());
    EXPECT_TRUE(context.textLists[1]->empty());
    EXPECT_TRUE(context.drawLists.empty());
    EXPECT_TRUE(context.textDrawLists.empty());
    EXPECT_FALSE(context.frameEnded);
    EXPECT_FALSE(context.sortedThisFrame);
}

TEST(DebugDraw, TheSortedSetIsDrawnBackToFrontAcrossKinds) {
    DebugDrawContext context;
    context.reset();
    // Points at distances 1 and 9, a line whose mean squared distance is 25, a triangle at 4.
    addVertex(context, 0, 2, true, 1, 0, 0);
    addVertex(context, 0, 2, true, 0, 3, 0);
    addVertex(context, 0, 1, true, 5, 0, 0);
    addVertex(context, 0, 1, true, 0, 5, 0);
    addVertex(context, 0, 0, true, 2, 0, 0);
    addVertex(context, 0, 0, true, 0, 2, 0);
    addVertex(context, 0, 0, true, 0, 0, 2);
    context.endFrame();

    ASSERT_EQ(context.drawLists.size(), 4u);
    const uint32_t kinds[] = {1, 2, 0, 2};
    const uint32_t counts[] = {2, 1, 3, 1};
    const float firstX[] = {5, 0, 2, 1};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(context.drawLists[i].kind, kinds[i]) << i;
        EXPECT_EQ(context.drawLists[i].vertexCount, counts[i]) << i;
        EXPECT_EQ(context.drawLists[i].vertices[0].position[0], firstX[i]) << i;
    }
    // The point list was rebuilt farthest first.
    EXPECT_EQ(context.sortedLists[2]->vertices[0].position[1], 3.0f);
    EXPECT_EQ(context.sortedLists[2]->vertices[1].position[0], 1.0f);

    // Distances are taken from the reference point, per axis: from (0, 4, 0) the point at
    // (3, 0, 0) (key 25) is farther than the one on it (key 0).
    context.frameInput.referencePoint[1] = 4.0f;
    context.reset();
    addVertex(context, 0, 2, true, 0, 4, 0);
    addVertex(context, 0, 2, true, 3, 0, 0);
    context.endFrame();
    EXPECT_EQ(context.sortedLists[2]->vertices[0].position[0], 3.0f);
    EXPECT_EQ(context.sortedLists[2]->vertices[1].position[1], 4.0f);
    // x is measured from the reference's x: (1, 4, 0) (key 1) is farther than (0, 4, 0) (key 0),
    // though its x is nearer the reference's y.
    context.reset();
    addVertex(context, 0, 2, true, 0, 4, 0);
    addVertex(context, 0, 2, true, 1, 4, 0);
    context.endFrame();
    EXPECT_EQ(context.sortedLists[2]->vertices[0].position[0], 1.0f);
    EXPECT_EQ(context.sortedLists[2]->vertices[1].position[0], 0.0f);
    // From (2, 0, -3): the origin (key 4 + 9) is farther than (3, 0, -3) (key 1).
    context.frameInput.referencePoint[0] = 2.0f;
    context.frameInput.referencePoint[1] = 0.0f;
    context.frameInput.referencePoint[2] = -3.0f;
    context.reset();
    addVertex(context, 0, 2, true, 3, 0, -3);
    addVertex(context, 0, 2, true, 0, 0, 0);
    context.endFrame();
    EXPECT_EQ(context.sortedLists[2]->vertices[0].position[0], 0.0f);
    EXPECT_EQ(context.sortedLists[2]->vertices[1].position[0], 3.0f);
}

TEST(DebugDraw, EqualKeysKeepTheCurrentKindAndExtendItsList) {
    DebugDrawContext context;
    context.reset();
    // Two triangles (kind 0, the current kind at the start) and a point, all at key 4.
    for (int t = 0; t < 2; t++) {
        addVertex(context, 0, 0, true, 2, 0, 0);
        addVertex(context, 0, 0, true, 0, 2, 0);
        addVertex(context, 0, 0, true, 0, 0, 2);
    }
    addVertex(context, 0, 2, true, 0, -2, 0);
    context.endFrame();
    ASSERT_EQ(context.drawLists.size(), 2u);
    EXPECT_EQ(context.drawLists[0].kind, 0u);
    EXPECT_EQ(context.drawLists[0].vertexCount, 6u);
    EXPECT_EQ(context.drawLists[1].kind, 2u);
}

// The merge goes on while any kind has primitives left: lines nearer than every triangle
// and point still follow them. The sorted set's first list starts a list of its own, even
// after an unsorted list of the same layer and kind.
TEST(DebugDraw, TheMergeTakesEveryKindToItsEnd) {
    DebugDrawContext context;
    context.reset();
    addVertex(context, 0, 2, false, 7, 7, 7);  // an unsorted point
    addVertex(context, 0, 2, true, 0, 0, 5);   // a sorted point at key 25
    addVertex(context, 0, 0, true, 4, 0, 0);   // a triangle at key 16
    addVertex(context, 0, 0, true, 0, 4, 0);
    addVertex(context, 0, 0, true, 0, 0, 4);
    for (int l = 0; l < 2; l++) {               // two lines at keys 1 and 4
        addVertex(context, 0, 1, true, float(l + 1), 0, 0);
        addVertex(context, 0, 1, true, 0, float(l + 1), 0);
    }
    context.endFrame();
    ASSERT_EQ(context.drawLists.size(), 4u);
    const uint32_t kinds[] = {2, 2, 0, 1};
    const uint32_t counts[] = {1, 1, 3, 4};
    const float firstX[] = {7, 0, 4, 2};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(context.drawLists[i].kind, kinds[i]) << i;
        EXPECT_EQ(context.drawLists[i].vertexCount, counts[i]) << i;
        EXPECT_EQ(context.drawLists[i].vertices[0].position[0], firstX[i]) << i;
    }
    EXPECT_EQ(context.drawLists[0].vertices, context.unsortedLists[2]->vertices.data());
}

TEST(DebugDraw, TheProcessWideContextIsCurrent) {
    DebugDrawContext* context = currentDebugDrawContext();
    ASSERT_NE(context, nullptr);
    DebugDrawContext other;
    setCurrentDebugDrawContext(&other);
    EXPECT_EQ(currentDebugDrawContext(), &other);
    setCurrentDebugDrawContext(context);
}

}  // namespace
}  // namespace Prism
