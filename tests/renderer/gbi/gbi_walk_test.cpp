// The display-list walk: one scene through every 3D family, the table differences between
// families, the walk's ends, budget and call depth, extended-opcode routing and microcode
// selection with its hooks.
#include "gbi_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Prism::GbiType;
using prism_test::GbiFixture;
using testkit::DisplayListBuilder;
using testkit::GbiFamily;

class GbiWalkTest : public ::testing::Test, public GbiFixture {
protected:
    static constexpr uint32_t kData = 0x200000;
    static constexpr uint32_t kList = 0x100000;

    // A perspective-free scene: identity modelview, a projection scaling by 1/100, a 320x240
    // viewport, four vertices of a quad.
    void plantScene() {
        Prism::float4x4 projection = Prism::identityMatrix();
        projection[0][0] = 0.01f;
        projection[1][1] = 0.01f;
        plantFixedMatrix(kData, projection);
        plantFixedMatrix(kData + 0x40, Prism::identityMatrix());
        plantViewport(kData + 0x80, 640, 480, 511, 640, 480, 511);
        const int16_t xy[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
        for (uint32_t i = 0; i < 4; i++) {
            plantVertex(kData + 0x100 + 16 * i, xy[i][0], xy[i][1], 0, int16_t(32 * i), 0, 0xFF0000FF);
        }
    }

    DisplayListBuilder scene(GbiFamily family) {
        DisplayListBuilder b(family);
        b.segment(1, kData)
            .viewport(0x01000080)
            .matrix(0x01000000, true, true, false)
            .matrix(0x01000040, false, true, false)
            .vertex(0x01000100, 4, 0)
            .triangle(0, 1, 2)
            .triangle(0, 2, 3)
            .end();
        return b;
    }
};

TEST_F(GbiWalkTest, OneSceneGivesTheSameGeometryUnderF3DF3DEXAndF3DEX2) {
    plantScene();
    struct Result {
        std::vector<Prism::float4> screen;
        std::vector<uint32_t> faces;
        std::vector<float> texcoords;
        uint32_t triangles;
        uint8_t textureOn;
    };
    std::vector<Result> results;
    for (GbiType type : {Prism::kGbiF3D, Prism::kGbiF3DEX, Prism::kGbiF3DEX2}) {
        workload().reset(0);
        state->drawCall = Prism::DrawCall{};
        rsp().reset();
        useFamily(type);
        run(scene(builderFamily(type)));
        results.push_back({workload().screenPositions, workload().faceIndices, workload().texcoords, triangles(),
                           state->drawCall.textureOn});
    }
    ASSERT_EQ(results[0].faces.size(), 6u);
    EXPECT_EQ(results[0].triangles, 2u);
    // The quad's corners land at x = 160 -+ 0.5 x 160 (the projection's 1/100 is held in
    // 16.16 fixed point, hence the tolerance).
    ASSERT_EQ(results[0].screen.size(), 4u);
    EXPECT_NEAR(results[0].screen[0].x, 160.0f - 80.0f, 0.1f);
    EXPECT_NEAR(results[0].screen[2].x, 160.0f + 80.0f, 0.1f);
    for (size_t i = 1; i < results.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].faces, results[0].faces);
        EXPECT_EQ(results[i].texcoords, results[0].texcoords);
        EXPECT_EQ(results[i].triangles, results[0].triangles);
        EXPECT_EQ(results[i].textureOn, results[0].textureOn);
        ASSERT_EQ(results[i].screen.size(), results[0].screen.size());
        for (size_t v = 0; v < results[0].screen.size(); v++) {
            EXPECT_FLOAT_EQ(results[i].screen[v].x, results[0].screen[v].x);
            EXPECT_FLOAT_EQ(results[i].screen[v].y, results[0].screen[v].y);
        }
    }
}

TEST_F(GbiWalkTest, TextureRectangleTakesThreeCommandsInAListAndTwoWordsRaw) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.texRect(0, 0, 64, 32, 0, 64, 32, 1024, 1024).envColor(0x11223344).end();
    run(list);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
    ASSERT_EQ(workload().rawTexcoords.size(), 12u);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[0], 2.0f);  // s 64 / 32
    EXPECT_FLOAT_EQ(workload().rawTexcoords[1], 1.0f);  // t 32 / 32
    EXPECT_FLOAT_EQ(rdp().envColorStack.top().x, 0x11 / 255.0f);

    DisplayListBuilder raw(GbiFamily::Rdp);
    raw.texRect(0, 0, 64, 32, 0, 96, 0, 1024, 1040).envColor(0x55000000);
    runRaw(raw, 0x180000);
    ASSERT_EQ(workload().rawTexcoords.size(), 24u);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[12], 3.0f);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[17], 8.125f);  // t at the bottom: 8 rows of 1040 / 1024
    EXPECT_FLOAT_EQ(rdp().envColorStack.top().x, 0x55 / 255.0f);
    EXPECT_EQ(driver.commandsRun(), 2u);

    // The flipped form takes two words as well; the sync after them one.
    DisplayListBuilder flipped(GbiFamily::Rdp);
    flipped.texRect(0, 0, 64, 32, 0, 96, 48, 1024, 1024, true).pipeSync().envColor(0x66000000);
    runRaw(flipped, 0x180000);
    ASSERT_EQ(workload().rawTexcoords.size(), 36u);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[25], 1.5f);  // t 48 / 32
    EXPECT_FLOAT_EQ(rdp().envColorStack.top().x, 0x66 / 255.0f);
    EXPECT_EQ(driver.commandsRun(), 3u);
}

TEST_F(GbiWalkTest, ExtendedControlSitsAtZeroExceptInF3DEX2) {
    for (GbiType type : {Prism::kGbiF3D, Prism::kGbiF3DEX, Prism::kGbiS2DEX, Prism::kGbiF3DEX2, Prism::kGbiS2DEX2}) {
        SCOPED_TRACE(type);
        useFamily(type);
        driver.clearExtendedOpcode();
        const bool renumbered = type == Prism::kGbiF3DEX2 || type == Prism::kGbiS2DEX2;
        DisplayListBuilder list(builderFamily(type));
        list.raw(0x00505264, 0x10000064);  // the control command at opcode 0x00
        list.end();
        run(list);
        EXPECT_EQ(driver.extendedOpcode, renumbered ? 0 : 0x64);
        driver.clearExtendedOpcode();
        DisplayListBuilder at_e0(builderFamily(type));
        at_e0.raw(0xE0505264, 0x10000064).end();
        run(at_e0);
        EXPECT_EQ(driver.extendedOpcode, renumbered ? 0x64 : 0);
    }
}

// F3DEX2 keeps the RDP half words at 0xE1 and 0xF1; 0xB1, F3DEX's two-triangle opcode,
// sets neither.
TEST_F(GbiWalkTest, F3DEX2TakesTheRdpHalvesAtE1AndF1) {
    useFamily(Prism::kGbiF3DEX2);
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.raw(0xE1000000, 0x1234).raw(0xF1000000, 0x5678).raw(0xB1000000, 0x9999).end();
    testing::internal::CaptureStderr();
    run(list);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(state->rdpHalf1, 0x1234u);
    EXPECT_EQ(state->rdpHalf2, 0x5678u);
}

// The quadrangle command of each family, with its own index scale, draws the triangles
// (a, b, c) and (a, c, d) of the four loaded vertices.
TEST_F(GbiWalkTest, EachFamilysQuadrangleDrawsItsTwoTriangles) {
    plantScene();
    struct Row {
        const char* name;
        GbiType type;
        uint32_t vertexW0;  // 0: the builder's vertex command
        uint32_t w0, w1;
    };
    const Row rows[] = {
        {"F3D, indices x 10", Prism::kGbiF3D, 0, 0xB5000000, 10u << 24 | 20u << 16 | 30u << 8},
        {"F3DEX, indices x 2", Prism::kGbiF3DEX, 0, 0xB5000000, 2u << 24 | 4u << 16 | 6u << 8},
        {"F3DEX2, two triangles at 0x07", Prism::kGbiF3DEX2, 0, 0x07000000 | 2u << 16 | 4u << 8 | 6u,
         2u << 16 | 6u << 8},
        {"index by five, count w0[15:9]", Prism::kGbiF3DIndexByFive, 0x04000000 | 4u << 9, 0xB5000000,
         5u << 24 | 10u << 16 | 15u << 8},
        // Loaded from vertex 26 on: every index of the quad has its byte's top bit set.
        {"index by five, vertices 26-29", Prism::kGbiF3DIndexByFive, 0x04000000 | 130u << 16 | 4u << 9, 0xB5000000,
         135u << 24 | 140u << 16 | 145u << 8 | 130u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workload().reset(0);
        rsp().reset();
        useFamily(row.type);
        DisplayListBuilder b(builderFamily(row.type));
        b.segment(1, kData)
            .viewport(0x01000080)
            .matrix(0x01000000, true, true, false)
            .matrix(0x01000040, false, true, false);
        if (row.vertexW0 != 0) {
            b.raw(row.vertexW0, 0x01000100);
        } else {
            b.vertex(0x01000100, 4, 0);
        }
        b.raw(row.w0, row.w1).end();
        run(b);
        EXPECT_EQ(workload().faceIndices, (std::vector<uint32_t>{1, 2, 3, 1, 3, 0}));
    }
}

TEST_F(GbiWalkTest, VariantTablesDifferWhereTheFamiliesDo) {
    useFamily(Prism::kGbiF3DIndexByFive);
    ASSERT_NE(driver.currentTable, nullptr);
    EXPECT_EQ(driver.currentTable->handlers[0xB4], nullptr);
    DisplayListBuilder list(GbiFamily::F3D);
    list.raw(0xB4000000, 0xAAAA).raw(0xB3000000, 0x1234).raw(0xB2000000, 0x5678).end();
    run(list);
    EXPECT_EQ(state->rdpHalf1, 0x1234u);
    EXPECT_EQ(state->rdpHalf2, 0x5678u);

    // F3DEX's depth-conditional branch at 0xB0 is F3DEX2's at 0x04; 0x30 stays empty.
    useFamily(Prism::kGbiF3DEX2);
    const auto branchZ = driver.currentTable->handlers[0x04];
    ASSERT_NE(branchZ, nullptr);
    useFamily(Prism::kGbiF3DEX);
    EXPECT_EQ(driver.currentTable->handlers[0xB0], branchZ);
    EXPECT_EQ(driver.currentTable->handlers[0x30], nullptr);

    // Opcodes 0xC8-0xCF are never RDP triangles in a display list, nor are 0x08-0x0F where
    // the family gives them no command of its own.
    for (GbiType type : {Prism::kGbiF3D, Prism::kGbiF3DEX, Prism::kGbiF3DEX2, Prism::kGbiS2DEX}) {
        useFamily(type);
        for (uint32_t op = 0xC8; op <= 0xCF; op++) {
            EXPECT_EQ(driver.currentTable->handlers[op], nullptr) << type << " " << op;
        }
        for (uint32_t op = 0x0A; op <= 0x0F; op++) {
            EXPECT_EQ(driver.currentTable->handlers[op], nullptr) << type << " " << op;
        }
    }
}

TEST_F(GbiWalkTest, FourTrianglesTakeOneTrianglePerByteOfW1) {
    useFamily(Prism::kGbiF3DFourTriangles);
    for (uint32_t i = 0; i < 16; i++) {
        plantVertex(0x1000 + 16 * i, int16_t(i), 0, 0);
    }
    struct Case {
        uint32_t w1;
        std::vector<uint32_t> faces;
    };
    // The walk stops after the highest non-zero byte: 0xFF is one byte, 0x100 two.
    const Case cases[] = {{0x21, {1, 2, 4}},           {0x321, {1, 2, 4, 3, 0, 0}},
                          {0xFF, {15, 15, 4}},         {0x100, {0, 0, 4, 1, 0, 0}},
                          {0, {}}};
    for (const Case& c : cases) {
        workload().reset(0);
        DisplayListBuilder list(GbiFamily::F3D);
        list.vertex(0x1000, 16, 0).raw(0xB1000004, c.w1).end();
        run(list);
        EXPECT_EQ(workload().faceIndices, c.faces) << std::hex << c.w1;
    }
}

// Each F3DEX2 triangle of a pair names its vertices by bits 23..17, 15..9 and 7..1 of its
// word: slots 64 and 65 are told apart from slots 0 and 1.
TEST_F(GbiWalkTest, TwoTrianglesNameVerticesPastSixtyFour) {
    useFamily(Prism::kGbiF3DEX2);
    for (uint32_t i = 0; i < 5; i++) {
        plantVertex(0x1000 + 16 * i, int16_t(i), 0, 0);
    }
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.vertex(0x1000, 3, 0).vertex(0x1030, 2, 64).twoTriangles(64, 65, 0, 1, 2, 65).end();
    run(list);
    // Slots 0..2 hold workload vertices 0..2, slots 64 and 65 vertices 3 and 4.
    EXPECT_EQ(workload().faceIndices, (std::vector<uint32_t>{3, 4, 0, 1, 2, 4}));
}

TEST_F(GbiWalkTest, WalkEndsWhereAHandlerClearsTheCursor) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.fillColor(1).raw(0x07000000, 0).end().fillColor(2).end();  // 0x07 has no F3D handler
    run(list);
    EXPECT_EQ(rdp().fillColorStack.top(), 1u);
    EXPECT_EQ(driver.commandsRun(), 3u);
}

TEST_F(GbiWalkTest, ExtendedOpcodeTakesTheFamilysOpcodeUntilTheFrameEnds) {
    useFamily(Prism::kGbiF3DEX2);
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.extendedControl(1, 0xDF)
        .extended(0xDF, 50, 0x0010FFF8)  // frame offset pair (4, -2)
        .extended(0xDF, 52, 0)           // no such sub-command
        .extendedControl(2, 0)
        .end()
        .fillColor(9)
        .end();
    run(list);
    EXPECT_FLOAT_EQ(state->texcoordInterpolationParams[0], 4.0f);
    EXPECT_FLOAT_EQ(state->texcoordInterpolationParams[1], -2.0f);
    EXPECT_EQ(rdp().fillColorStack.top(), 0u);

    // Enabled and never disabled: the frame's end switches it off.
    DisplayListBuilder again(GbiFamily::F3DEX2);
    again.extendedControl(1, 0x64).end();
    run(again);
    EXPECT_EQ(driver.extendedOpcode, 0x64);
    driver.fullSync();
    EXPECT_EQ(driver.extendedOpcode, 0);
    EXPECT_FLOAT_EQ(state->texcoordInterpolationParams[0], 8092.0f);
    EXPECT_NE(miRegister & 0x20, 0u);
}

// In every family the end command returns from a called list to the command after the call
// and, at the top, ends the walk: nothing after either end runs.
TEST_F(GbiWalkTest, EveryFamilyEndsItsListsAndReturnsFromCalls) {
    struct Row {
        GbiType type;
        GbiFamily family;
    };
    const Row rows[] = {
        {Prism::kGbiF3D, GbiFamily::F3D},
        {Prism::kGbiF3DFourTriangles, GbiFamily::F3D},
        {Prism::kGbiF3DColorIndex, GbiFamily::F3D},
        {Prism::kGbiF3DIndexByFive, GbiFamily::F3D},
        {Prism::kGbiF3DEX, GbiFamily::F3DEX},
        {Prism::kGbiF3DEX2, GbiFamily::F3DEX2},
        {Prism::kGbiF3DZEX2, GbiFamily::F3DEX2},
        {Prism::kGbiL3DEX2, GbiFamily::F3DEX2},
        {Prism::kGbiS2DEX, GbiFamily::S2DEX},
        {Prism::kGbiS2DEX2, GbiFamily::S2DEX2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        useFamily(row.type);
        DisplayListBuilder called(row.family);
        called.fillColor(3).end().fillColor(4);
        called.plant(rdram.data(), kList + 0x100);
        DisplayListBuilder list(row.family);
        list.displayList(kList + 0x100).fillColor(5).end().fillColor(6);
        testing::internal::CaptureStderr();
        run(list, kList);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rdp().fillColorStack.top(), 5u);
        // The call, the called fill and end, the fill after the call and the end.
        EXPECT_EQ(driver.commandsRun(), 5u);
        EXPECT_EQ(log.find("[prism]"), std::string::npos) << log;
    }
}

TEST_F(GbiWalkTest, SelfBranchingListStopsAtTheBudget) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.displayList(kList, true);
    testing::internal::CaptureStderr();
    run(list, kList);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver.commandsRun(), Prism::DisplayListDriver::kDefaultCommandBudget);
    EXPECT_NE(log.find("ran past 1048576 commands"), std::string::npos) << log;
}

TEST_F(GbiWalkTest, ACallChainOfAnyDepthIsFollowedAndUnwoundInOrder) {
    useFamily(Prism::kGbiF3D);
    // List i loads its own vertex, calls list i + 1, then loads its vertex again: the second
    // loads run only as the chain unwinds, so each list's two loads and four commands show
    // only if every return position comes back in order.
    constexpr uint32_t kLists = 200;
    constexpr uint32_t kVertices = kData;
    for (uint32_t i = 0; i < kLists; i++) {
        plantVertex(kVertices + i * 0x10, int16_t(i), 2, 3);
        DisplayListBuilder list(GbiFamily::F3D);
        list.vertex(kVertices + i * 0x10, 1, 0);
        if (i + 1 < kLists) {
            list.displayList(kList + (i + 1) * 0x100);
        }
        list.vertex(kVertices + i * 0x10, 1, 0).end();
        list.plant(rdram.data(), kList + i * 0x100);
    }
    testing::internal::CaptureStderr();
    driver.runDisplayList(kList);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(workload().vertexCount(), 2 * kLists);
    EXPECT_EQ(driver.commandsRun(), 4 * kLists - 1);
    EXPECT_EQ(log.find("[prism]"), std::string::npos) << log;
}

TEST_F(GbiWalkTest, ListRunningOutOfRdramStopsWithOneLine) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.fillColor(5).fillColor(6);
    testing::internal::CaptureStderr();
    run(list, kRDRAMBytes - list.size());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rdp().fillColorStack.top(), 6u);
    EXPECT_NE(log.find("runs out of RDRAM"), std::string::npos) << log;

    // A branch outside RDRAM ends the walk as well.
    DisplayListBuilder branch(GbiFamily::F3D);
    branch.segment(2, 0x7FFFF0).displayList(0x02000100, true).fillColor(7).end();
    testing::internal::CaptureStderr();
    run(branch);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    EXPECT_EQ(rdp().fillColorStack.top(), 6u);
}

// A list is walked only when its whole first command lies inside RDRAM: one that starts 8
// bytes before the end is walked, one that starts 7 bytes before is refused before any walk.
TEST_F(GbiWalkTest, AListStartIsWalkedOnlyWithAWholeCommandInsideRdram) {
    useFamily(Prism::kGbiF3D);
    state->displayListCounter = 5;
    testing::internal::CaptureStderr();
    driver.runDisplayList(kRDRAMBytes - 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[prism] display list 0x007FFFF9 lies outside RDRAM; not walked\n");
    EXPECT_EQ(state->displayListCounter, 5u);

    DisplayListBuilder list(GbiFamily::F3D);
    list.fillColor(9);
    list.plant(rdram.data(), kRDRAMBytes - 8);
    testing::internal::CaptureStderr();
    driver.runDisplayList(kRDRAMBytes - 8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state->displayListCounter, 6u);
    EXPECT_EQ(rdp().fillColorStack.top(), 9u);
    EXPECT_NE(log.find("runs out of RDRAM"), std::string::npos) << log;
}

// A walk starts with no return addresses: one left from an earlier walk is not returned to,
// and a list at RDRAM's first byte is walked like any other.
TEST_F(GbiWalkTest, AWalkStartsWithAnEmptyCallStack) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder stale(GbiFamily::F3D);
    stale.noop().fillColor(9).end();
    stale.plant(rdram.data(), 0x110000);
    state->pushReturnAddress(reinterpret_cast<uintptr_t>(rdram.data() + 0x110000));
    DisplayListBuilder list(GbiFamily::F3D);
    list.fillColor(5).end();
    list.plant(rdram.data(), 0);
    driver.runDisplayList(0);
    EXPECT_EQ(rdp().fillColorStack.top(), 5u);
    EXPECT_EQ(driver.commandsRun(), 2u);
}

TEST_F(GbiWalkTest, DisplayListCommandCountsExtendedRectanglesAndBranches) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder leaf(GbiFamily::F3D);
    leaf.end();
    leaf.plant(rdram.data(), 0x121000);
    DisplayListBuilder target(GbiFamily::F3D);
    target.raw(0x06007FFF, 0x121000).end();  // a call without bit 15 leaves the count
    target.plant(rdram.data(), 0x120000);
    DisplayListBuilder list(GbiFamily::F3D);
    list.raw(0x06018005, 0x120000).fillColor(3).end();
    run(list);
    EXPECT_EQ(rdp().extendedRectCount, 5);
    EXPECT_EQ(rdp().fillColorStack.top(), 0u);  // a branch does not return
}

// Every walk, of a list or of a raw RDP range, names its address, clears the extended
// rectangle count, says which kind it is and counts one more walk.
TEST_F(GbiWalkTest, EveryWalkStampsItsAddressAndCountsOneMore) {
    useFamily(Prism::kGbiF3D);
    state->displayListCounter = 41;
    rdp().extendedRectCount = 9;
    rdp().rawRdpList = 1;
    DisplayListBuilder list(GbiFamily::F3D);
    list.end();
    run(list, 0x100040);
    EXPECT_EQ(state->displayListCounter, 42u);
    EXPECT_EQ(state->currentDisplayListAddress, 0x100040u);
    EXPECT_EQ(rdp().rawRdpList, 0);
    EXPECT_EQ(rdp().extendedRectCount, 0);

    rdp().extendedRectCount = 9;
    const uint8_t* at = rdram.data() + kList;
    driver.runRdpCommands(0x300010, at, at);  // an empty range is a walk too
    EXPECT_EQ(state->displayListCounter, 43u);
    EXPECT_EQ(state->currentDisplayListAddress, 0x300010u);
    EXPECT_EQ(rdp().rawRdpList, 1);
    EXPECT_EQ(rdp().extendedRectCount, 0);
}

// A driver detaches from its renderer state only while the state names it.
TEST_F(GbiWalkTest, ADriverLetsGoOnlyOfAStateThatNamesIt) {
    EXPECT_EQ(state->displayListDriver, &driver);
    Prism::DisplayListDriver other;
    other.setRendererState(state.get());
    EXPECT_EQ(state->displayListDriver, &other);
    driver.setRendererState(nullptr);
    EXPECT_EQ(state->displayListDriver, &other);
    other.setRendererState(nullptr);
    EXPECT_EQ(state->displayListDriver, nullptr);
    driver.setRendererState(state.get());
}

TEST_F(GbiWalkTest, MicrocodeSelectionRunsTheHooksOfTheCurrentTable) {
    // First task at (0, 0): no detection, no table.
    driver.selectMicrocode(0, 0, true);
    EXPECT_EQ(driver.currentTable, nullptr);

    driver.setFallbackFamily(Prism::kGbiF3DEX2);
    testing::internal::CaptureStderr();
    driver.selectMicrocode(0x1000, 0x2000, true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("decoding its display lists as F3DEX2"), std::string::npos) << log;
    ASSERT_NE(driver.currentTable, nullptr);
    EXPECT_EQ(driver.currentTable->type, Prism::kGbiF3DEX2);
    EXPECT_EQ(rsp().clipRatios[0], 2);  // hook 1

    // The same pair again: no detection (nothing printed), hook 1 still runs.
    rsp().setClipRatioAll(1);
    testing::internal::CaptureStderr();
    driver.selectMicrocode(0x1000 | 7, 0x2000, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rsp().clipRatios[0], 2);

    // A load-microcode command in a list switches to F3DEX mid-list: the open draw call is
    // closed first and the F3DEX table's hook 2 resets lookAt and fog.
    driver.setFallbackFamily(Prism::kGbiF3DEX);
    state->drawCall.triangleCount = 1;
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.loadMicrocode(0x3000, 0x4000).end();
    testing::internal::CaptureStderr();
    run(list);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver.currentTable->type, Prism::kGbiF3DEX);
    EXPECT_EQ(driver.lastDataAddress, 0x4000u);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_FLOAT_EQ(rsp().fog.mul, 256.0f);

    // Hooks that tell themselves apart: a task start runs hook 1 alone, a switch in a list
    // hook 2 alone; an empty hook is skipped.
    static int hookRuns[2];
    hookRuns[0] = hookRuns[1] = 0;
    driver.currentTable->hook1 = [](Prism::RendererState&) { hookRuns[0]++; };
    driver.currentTable->hook2 = [](Prism::RendererState&) { hookRuns[1]++; };
    driver.selectMicrocode(0x3000, 0x4000, true);
    EXPECT_EQ(hookRuns[0], 1);
    EXPECT_EQ(hookRuns[1], 0);
    driver.selectMicrocode(0x3000, 0x4000, false);
    EXPECT_EQ(hookRuns[0], 1);
    EXPECT_EQ(hookRuns[1], 1);
    driver.currentTable->hook2 = nullptr;
    driver.selectMicrocode(0x3000, 0x4000, false);
    driver.currentTable->hook1 = nullptr;
    driver.selectMicrocode(0x3000, 0x4000, true);
    EXPECT_EQ(hookRuns[0], 1);
    EXPECT_EQ(hookRuns[1], 1);
}

}  // namespace
