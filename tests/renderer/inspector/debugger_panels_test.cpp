// The Debugger tab's panels in a headless inspector over one planted frame: the VI registers,
// the warnings and what they select, the S2D commands and the RSP lists, the framebuffer
// pairs with their operations and projections, and each draw call's panel (preset request,
// geometry, loads, tiles, RDP state, blender analysis and the shader and TMEM dumps).
#include "prism/inspector/debugger_panels.h"

#include "headless_inspector.h"
#include "platform/file_dialog.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/raster/raster_shader.h"
#include "prism/textures/texture_dump_json.h"
#include "testkit/temp_dir.h"
#include "testkit/texture_cache_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace inspector_test {
namespace {

namespace fs = std::filesystem;
using Prism::Debugger;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        const size_t last = line.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
    }
    return out;
}

bool hasLine(const std::string& text, const std::string& wanted) {
    for (const std::string& line : lines(text)) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text the tab draws in one frame inside "Game editor". Unlike the inspector's own
// capture, the log opens no tree node by itself, so the text shows only what is open.
std::string drawTab(HeadlessInspector& inspector, Debugger& debugger, const Prism::VIRegisterWords& vi,
                    Prism::Workload& workload, Prism::FramebufferStore& store, Prism::TextureCache* cache,
                    Prism::DrawCallKey& key, bool& createPreset) {
    std::string text;
    inspector.frame([&] {
        ImGui::SetClipboardText("");
        ImGui::Begin("Game editor");
        ImGui::LogToClipboard(0);
        debugger.draw(vi, workload, store, cache, key, createPreset);
        ImGui::LogFinish();
        ImGui::End();
        text = ImGui::GetClipboardText();
    });
    return text;
}

// An ID below the debugger's child region, built the way the ID stack builds it.
struct IdPath {
    ImGuiID id = 0;
    IdPath str(const char* label) const { return {ImHashStr(label, 0, id)}; }
    IdPath num(int n) const { return {ImHashData(&n, sizeof(n), id)}; }
    IdPath call(int p, int j, int c) const { return num(p).num(j).num(c); }
};

// The planted frame.
//   Pair 0 (colour format 1, 16-bit): perspective #0 with a world call (two tiles hashed 0
//   and 0x1234, loads of each type), orthographic #1 with one call.
//   Pair 1 (32-bit): rectangle #0 with a rectangle call sampling a tile copy that exists and
//   one that is gone; triangle #1 with two calls that both hold frame tile 12.
void plant(WorkloadBuilder& b) {
    Prism::Workload& w = b.workload;
    b.pair(0x100000, 0x200000);
    Prism::FramebufferPair& pair0 = w.framebufferPairs[0];
    pair0.colorFmt = 1;
    pair0.colorSiz = 2;
    pair0.flushReason = 3;
    pair0.displayListAddress = 0x80123456u;
    pair0.displayListCounter = 42;
    pair0.depthRead = 1;
    pair0.drawColorArea = Prism::FixedPointRect(1, 2, 3, 4);
    Prism::FramebufferOperation copy;
    copy.type = Prism::FramebufferOperation::kCreateTileCopy;
    copy.address = 0x100000;
    copy.tileId = 77;
    copy.region.address = 0x100800;
    copy.region.left = 5;
    copy.region.top = 6;
    copy.region.right = 15;
    copy.region.bottom = 16;
    copy.region.siz = 2;
    copy.region.fmt = 0;
    pair0.afterOperations.push_back(copy);
    Prism::FramebufferOperation other;
    other.type = 9;
    pair0.afterOperations.push_back(other);

    b.projection(1, 0);
    {
        Prism::DrawCall& call = b.call(1);
        call.tileStart = 0;
        call.tileCount = 2;
        call.loadOpStart = 0;
        call.loadOpCount = 3;
        call.minWorldIndex = 0;
        call.maxWorldIndex = 1;
        call.combine0 = 0xFCFFFFFF;  // G_CC_SHADE in both cycles: the command's first word
        call.combine1 = 0xFFFE793C;
        call.otherModeL = 0x33;
        call.otherModeH = 0x44;
        call.geometryMode = 0x55;
        call.dirtyFlags = (1u << 7) | (1u << 3) | (1u << 30);
        call.fillColor = 0xABCDF801u;  // low half 0xF801: red, alpha 1
        b.lastEntry().faceStart = 0;
        b.lastEntry().shaderDesc = {1, 2, 3, 4, 5};
    }
    b.projection(2, 0);
    b.call(0);

    b.pair(0x300000, 0x400000);
    w.framebufferPairs[1].colorSiz = 3;
    b.projection(3);
    {
        Prism::DrawCall& call = b.call(2);
        call.rect = Prism::FixedPointRect(4, 8, 44, 48);
        call.dsdx = -1024;
        call.dtdy = 1024;
        call.tileStart = 2;
        call.tileCount = 2;
        call.loadOpStart = 3;
        call.loadOpCount = 2;
        call.fillColor = 0x40800000u;
        b.lastEntry().rawVertexStart = 0;
    }
    b.projection(4);
    b.call(1).tileStart = 10;
    b.lastEntry().drawCall.tileCount = 3;
    b.call(1).tileStart = 11;
    b.lastEntry().drawCall.tileCount = 2;

    // Two world vertices; faces 0, 1, 0 (and a fourth index no call's triangle reaches).
    w.positions = {1, 2, 3, 4, 5, 6};
    w.texcoords = {7, 8, 9, 10};
    w.colors = {1, 2, 3, 4, 5, 6, 7, 8};
    w.viewProjIndices = {0, 0};
    w.worldIndices = {0, 1};
    w.fogIndices = {0, 1};
    w.lightIndices = {2, 3};
    w.lightCounts = {1, 2};
    w.lookAtIndices = {0, 1};
    w.clipPositions = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    w.screenPositions = {{10, 20, 0.5f, 1}, {30, 40, 0.25f, 1}};
    w.faceIndices = {0, 1, 0, 1};
    w.rawPositions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    w.rawTexcoords = {1, 2, 3, 4, 5, 6};
    w.rawColors = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 0.0625f, 0.1875f, 0.3125f, 0.4375f};

    w.viewports = {{{160, 120, 511}, {160, 120, 511}}};
    w.viewportClipRatios = {{-2, -2, 2, 2}};
    w.viewProjMatrixGroupIndices = {0};
    w.matrixGroups.resize(2);
    w.matrixGroups[0].id = 0x42;
    w.matrixGroups[1].id = 0x43;
    // Every mode its own value, in either order, so each field of a group line shows its own.
    for (uint8_t i = 0; i < 12; i++) {
        w.matrixGroups[0].modes[i] = uint8_t(i + 1);
        w.matrixGroups[1].modes[i] = uint8_t(12 - i);
    }
    w.viewTransforms = {Prism::identityMatrix()};
    w.projTransforms = {Prism::identityMatrix()};
    w.viewProjTransforms = {Prism::identityMatrix()};
    w.worldSegmentedAddresses = {0x06001000, 0x06002000};
    w.worldPhysicalAddresses = {0x00201000, 0x00202000};
    w.worldMatrixGroupIndices = {0, 1};
    w.worldTransforms = {Prism::identityMatrix(), Prism::identityMatrix()};

    w.drawCallTiles.resize(13);
    for (uint32_t t = 0; t < 13; t++) {
        w.drawCallTiles[t].sampleWidth = uint16_t(100 + t);
        w.drawCallTiles[t].maxTexcoordS = 9;
        w.drawCallTiles[t].maxTexcoordT = 9;
    }
    w.drawCallTiles[1].textureId = 0x1234;
    w.drawCallTiles[1].minTexcoordS = 10;  // max below min: no texcoord lines
    w.drawCallTiles[2].usesTileCopy = 1;
    w.drawCallTiles[2].textureId = 77;
    w.drawCallTiles[3].usesTileCopy = 1;
    w.drawCallTiles[3].textureId = 99;

    w.loadOperations.resize(5);
    const Prism::LoadType types[] = {Prism::LoadType::Tile, Prism::LoadType::Block, Prism::LoadType::TLUT,
                                     Prism::LoadType::Tile, Prism::LoadType::Block};
    for (uint32_t l = 0; l < 5; l++) {
        w.loadOperations[l].type = types[l];
        w.loadOperations[l].textureImage.address = 0x80300000u + l;
        w.loadOperations[l].uls = 4;
        w.loadOperations[l].ult = uint16_t(8 + l);
        w.loadOperations[l].lrs = uint16_t(60 + l);
        w.loadOperations[l].lrt = uint16_t(500 + l);
    }

    w.messages.push_back({Prism::WorkloadMessage::kLoadOperation, 4, "load warning"});
    w.messages.push_back({Prism::WorkloadMessage::kTextureTile, 12, "tile warning"});
    w.messages.push_back({Prism::WorkloadMessage::kDrawCall, 1, "call warning", 0, 0});
    w.messages.push_back({Prism::WorkloadMessage::kDrawCall, 5, "stray warning", 0, 0});
    w.messages.push_back({Prism::WorkloadMessage::kTextureTile, 400, "stray tile warning"});
    w.messages.push_back({Prism::WorkloadMessage::kTextureTile, 1, "early tile warning"});

    w.drawCallGroups.push_back({0, 0, 0, 1, nullptr, 0xABC});
    w.drawCallGroups.push_back({1, 1, 0, 2, nullptr, 0xDEF});
    w.drawCallGroups.push_back({7, 0, 0, 2, nullptr, 0});  // outside the frame

    w.fogs.push_back({1.5f, -2.0f});
    w.lights.push_back({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 10, 11, 12});
    w.lookAts.push_back({{1, 0, 0}, {0, 1, 0}});
    w.screenModifications = {(7u << 1) | 1u, 99, 8u << 1, 100};
}

class DebuggerPanels : public ::testing::Test {
protected:
    DebuggerPanels() {
        // The editor window over the whole display, so the mouse can reach every header.
        inspector.frame([] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
            ImGui::Begin("Game editor");
            ImGui::End();
        });
        plant(b);
        store.tileCopies[77].id = 77;
        store.tileCopies[77].address = 0x100000;
        store.tileCopies[77].left = 5;
        store.tileCopies[77].width = 10;
        store.tileCopies[77].height = 20;
    }

    std::string draw() {
        return drawTab(inspector, debugger, vi, b.workload, store, textureCache, key, createPreset);
    }

    // Runs `body` with the inspector's context current (between frames).
    template <class F>
    void withContext(F&& body) {
        inspector.io([&](ImGuiIO&) { body(); });
    }

    ImGuiWindow* child() {
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::strstr(window->Name, "##debugger") != nullptr) {
                return window;
            }
        }
        return nullptr;
    }

    IdPath root() {
        IdPath path;
        withContext([&] {
            if (ImGuiWindow* window = child()) {
                path.id = window->ID;
            }
        });
        return path;
    }

    // Opens (or closes) the header or node with this ID from the next frame on.
    void setOpen(IdPath path, bool open = true) {
        withContext([&] { child()->StateStorage.SetInt(path.id, open ? 1 : 0); });
    }

    // Selects a call as the popup would and draws the tab once (the selected branch opens).
    std::string select(uint32_t p, uint32_t j, uint32_t c) {
        debugger.selectedPairIndex = p;
        debugger.selectedProjectionIndex = j;
        debugger.selectedCallIndex = c;
        debugger.openSelection = true;
        return draw();
    }

    // Moves the mouse down the window until the item `path` is hovered; false when it never is.
    bool hover(IdPath path) {
        for (float y = 0.0f; y < 720.0f; y += 4.0f) {
            inspector.io([&](ImGuiIO& io) { io.MousePos = ImVec2(60.0f, y); });
            draw();
            bool hovered = false;
            withContext([&] { hovered = GImGui->HoveredId == path.id; });
            if (hovered) {
                return true;
            }
        }
        return false;
    }

    // Presses the button with this ID (as a click would) in the tab's next frame.
    std::string press(IdPath path) {
        inspector.frame([&] { ImGui::ActivateItem(path.id); });
        return draw();
    }

    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    Prism::FramebufferStore store;
    Prism::VIRegisterWords vi{};
    Prism::TextureCache* textureCache = nullptr;
    Prism::DrawCallKey key;
    bool createPreset = false;
};

const char* const kFramePanels[] = {"Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"};

TEST_F(DebuggerPanels, AnEmptyFrameShowsOnlyTheVIPanel) {
    Prism::Workload empty;
    const std::string text = drawTab(inspector, debugger, vi, empty, store, nullptr, key, createPreset);
    EXPECT_TRUE(hasLine(text, "### VI ###")) << text;
    for (const char* header : kFramePanels) {
        EXPECT_FALSE(has(text, header)) << header;
    }
    EXPECT_FALSE(has(text, "Framebuffers #"));
}

TEST_F(DebuggerPanels, VIRegisters) {
    draw();
    setOpen(root().str("VI"));
    struct Row {
        uint32_t status;
        const char* type;
        const char* mode;
        const char* pixelAdvance;
        const char* ditherFilter;
    };
    // Every type and every anti-aliasing mode once.
    const Row rows[] = {
        {0x3303, "Type: TYPE_32_BIT", "Anti-Aliasing Mode: Unknown", "Pixel Advance: 3", "Dither Filter: 0"},
        {0x10202, "Type: 16_BIT", "Anti-Aliasing Mode: RESAMP_ONLY", "Pixel Advance: 0", "Dither Filter: 1"},
        {0x0101, "Type: RESERVED", "Anti-Aliasing Mode: RESAMP_FETCH_IF_NEEDED", "Pixel Advance: 0",
         "Dither Filter: 0"},
        {0x1000, "Type: BLANK", "Anti-Aliasing Mode: RESAMP_ALWAYS_FETCH", "Pixel Advance: 1", "Dither Filter: 0"}};
    for (const Row& row : rows) {
        vi = {};
        vi[0] = row.status;
        vi[1] = 0x100;
        vi[5] = 0x03E52239;
        vi[6] = 525;
        vi[7] = 0x0035FC15u;  // bits above each field set, to be masked off
        vi[8] = 0xF4A5E4B6u;
        vi[9] = 0x006C02EC;
        vi[10] = 0xFC25F00Du;
        vi[11] = 0x0257A1B2u;
        vi[12] = 0x200;
        vi[13] = 0x00010000;  // Y scale field 0: an infinite scale
        const std::string text = draw();
        EXPECT_TRUE(hasLine(text, row.type)) << text;
        EXPECT_TRUE(hasLine(text, row.mode)) << text;
        EXPECT_TRUE(hasLine(text, row.pixelAdvance));
        EXPECT_TRUE(hasLine(text, row.ditherFilter));
        EXPECT_TRUE(hasLine(text, "Origin: 256 / 0x100"));
        EXPECT_TRUE(hasLine(text, "H Sync Width: 57"));   // 0x39
        EXPECT_TRUE(hasLine(text, "Color Width: 34"));    // 0x22
        EXPECT_TRUE(hasLine(text, "V Sync Width: 5"));
        EXPECT_TRUE(hasLine(text, "Color Start: 62"));    // 0x03E
        EXPECT_TRUE(hasLine(text, "H Start: 108"));
        EXPECT_TRUE(hasLine(text, "H End: 748"));
        EXPECT_TRUE(hasLine(text, "V Sync: 525"));
        EXPECT_TRUE(hasLine(text, "H Sync: 3093"));  // 0xC15
        EXPECT_TRUE(hasLine(text, "Leap: 21"));      // 0x15
        EXPECT_TRUE(hasLine(text, "Leap A: 1189"));  // 0x4A5
        EXPECT_TRUE(hasLine(text, "Leap B: 1206"));  // 0x4B6
        EXPECT_TRUE(hasLine(text, "V Start: 37"));   // 0x025
        EXPECT_TRUE(hasLine(text, "V End: 13"));     // 0x00D
        // The V burst register's own four fields.
        EXPECT_TRUE(hasLine(text, "H Sync Width: 178"));  // 0xB2
        EXPECT_TRUE(hasLine(text, "Color Width: 161"));   // 0xA1
        EXPECT_TRUE(hasLine(text, "V Sync Width: 7"));
        EXPECT_TRUE(hasLine(text, "Color Start: 37"));    // 0x025
        EXPECT_TRUE(hasLine(text, "X Scale: 2.000000"));
        EXPECT_TRUE(hasLine(text, "X Offset: 0.000000"));
        EXPECT_TRUE(hasLine(text, "Y Scale: inf"));
        EXPECT_TRUE(hasLine(text, "Y Offset: 0.000977"));
    }
    // Each one-bit flag of the status word alone: its own line reads 1, every other flag 0.
    const std::pair<int, const char*> flags[] = {{2, "Gamma Dither Enable"}, {3, "Gamma Correction Enable"},
                                                 {4, "Divot Enable"},       {5, "V Bus Clock Enable"},
                                                 {6, "Serrate"},            {7, "Test Mode"},
                                                 {10, "Reserved"},          {11, "Diagnostics"},
                                                 {16, "Dither Filter"}};
    for (const auto& [setBit, setName] : flags) {
        SCOPED_TRACE(setName);
        vi = {};
        vi[0] = 1u << setBit;
        const std::string text = draw();
        for (const auto& [bit, name] : flags) {
            EXPECT_TRUE(hasLine(text, std::string(name) + ": " + (bit == setBit ? "1" : "0"))) << name;
        }
        EXPECT_TRUE(hasLine(text, "Type: BLANK"));
        EXPECT_TRUE(hasLine(text, "Pixel Advance: 0"));
    }
    // Every register all ones: each field at its largest value, every bit of its mask.
    vi.fill(0xFFFFFFFFu);
    const std::string text = draw();
    for (const char* line :
         {"Type: TYPE_32_BIT", "Gamma Dither Enable: 1", "Gamma Correction Enable: 1", "Divot Enable: 1",
          "V Bus Clock Enable: 1", "Serrate: 1", "Test Mode: 1", "Anti-Aliasing Mode: Unknown", "Reserved: 1",
          "Diagnostics: 1", "Pixel Advance: 15", "Dither Filter: 1", "Origin: 4294967295 / 0xFFFFFFFF",
          "Width: 4294967295", "Intr: 4294967295", "V Current Line: 4294967295", "H Sync Width: 255",
          "Color Width: 255", "V Sync Width: 15", "Color Start: 1023", "V Sync: 4294967295", "H Sync: 4095",
          "Leap: 31", "Leap A: 4095", "Leap B: 4095", "H Start: 1023", "H End: 1023", "V Start: 1023", "V End: 1023",
          "X Scale: 0.250061", "X Offset: 3.999023", "Y Scale: 0.250061", "Y Offset: 3.999023"}) {
        EXPECT_TRUE(hasLine(text, line)) << line;
    }
}

TEST_F(DebuggerPanels, RSPLists) {
    draw();
    // The indent the tab ends with while every list is closed; an open list indents its
    // lines only, so each later header starts where the first did.
    float closedIndent = -1.0f;
    withContext([&] { closedIndent = child()->DC.Indent.x; });
    for (const char* header : {"Fog", "Lights", "LookAt", "Modify"}) {
        setOpen(root().str(header));
    }
    const std::string text = draw();
    withContext([&] { EXPECT_EQ(child()->DC.Indent.x, closedIndent); });
    // The same with every panel of the frame and the VI panel open.
    setOpen(root().str("VI"));
    for (const char* header : kFramePanels) {
        setOpen(root().str(header));
    }
    draw();
    withContext([&] { EXPECT_EQ(child()->DC.Indent.x, closedIndent); });
    for (const char* line :
         {"Fog #0: Mul 1.500000 Offset -2.000000",
          "Light #0: DirPos 1.000000 2.000000 3.000000 COL 4.000000 5.000000 6.000000 COLC 7.000000 8.000000 "
          "9.000000 KC 10 KL 11 KQ 12",
          "LookAt #0: X 1.000000 0.000000 0.000000 Y 0.000000 1.000000 0.000000", "Modify Z #7: 99 (Raw value)",
          "Modify XY #8: 100 (Raw value)"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
}

TEST_F(DebuggerPanels, WarningsSelectTheLaterCallAndTheRightNode) {
    draw();
    setOpen(root().str("Warnings"));
    auto click = [&](int index, const char* text) {
        inspector.frame([&] { ImGui::ActivateItem(root().num(index).str(text).id); });
        draw();  // the click selects; this draw opens the branch and ends the selection
    };
    // Tile 12 belongs to both triangle calls: the later one, and its node for tile 12 (its
    // second tile, "#1"), open.
    debugger.selectedLoadIndex = 3;
    inspector.frame([&] { ImGui::ActivateItem(root().num(1).str("tile warning").id); });
    std::string text = draw();
    EXPECT_EQ(debugger.selectedTileIndex, 12);
    EXPECT_EQ(debugger.selectedLoadIndex, 3);
    EXPECT_EQ((std::vector<uint32_t>{debugger.selectedPairIndex, debugger.selectedProjectionIndex,
                                     debugger.selectedCallIndex}),
              (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_FALSE(debugger.openSelection);
    text = draw();
    EXPECT_TRUE(hasLine(text, "Sample Width 112"));

    EXPECT_FALSE(has(text, "Sample Width 111"));
    EXPECT_FALSE(has(text, "Rect: "));  // the rectangle call stays closed

    // A load warning: the rectangle call's second load.
    click(0, "load warning");
    EXPECT_EQ(debugger.selectedLoadIndex, 4);
    EXPECT_EQ(debugger.selectedTileIndex, 12);
    EXPECT_EQ(debugger.selectedProjectionIndex, 0u);
    text = draw();
    EXPECT_TRUE(has(text, "Address: 0x80300004")) << text;
    EXPECT_FALSE(has(text, "Address: 0x80300003"));

    // A call warning names its call; one outside the frame, or a tile no call holds, changes
    // nothing.
    const IdPath rectangleCall = root().call(1, 0, 0).str("Call #0");
    setOpen(rectangleCall, false);
    click(2, "call warning");
    int rectangleOpen = -1;
    withContext([&] { rectangleOpen = child()->StateStorage.GetInt(rectangleCall.id, -1); });
    EXPECT_EQ(rectangleOpen, 1);  // the named call's branch opened
    EXPECT_EQ(debugger.selectedPairIndex, 1u);
    EXPECT_EQ(debugger.selectedCallIndex, 0u);
    EXPECT_EQ(debugger.selectedLoadIndex, -1);
    EXPECT_EQ(debugger.selectedTileIndex, -1);
    debugger.selectedCallIndex = 5;
    click(3, "stray warning");
    click(4, "stray tile warning");
    EXPECT_EQ(debugger.selectedCallIndex, 5u);
    EXPECT_EQ(debugger.selectedTileIndex, -1);

    // Tile 1 is the first call's alone: the later calls' tiles all start past it.
    click(5, "early tile warning");
    EXPECT_EQ(debugger.selectedTileIndex, 1);
    EXPECT_EQ((std::vector<uint32_t>{debugger.selectedPairIndex, debugger.selectedProjectionIndex,
                                     debugger.selectedCallIndex}),
              (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(DebuggerPanels, HoveredHeadersHighlightTheirCalls) {
    const uint32_t lit = Prism::packRGBA8({1.0f, 0.0f, 1.0f, 0.5f});  // the hover highlight
    draw();
    // The S2D header: every call of every command (frame calls 0, 3 and 4).
    ASSERT_TRUE(hover(root().str("S2D Commands")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{lit, 0, 0, lit, lit}));
    // One command's header.
    setOpen(root().str("S2D Commands"));
    ASSERT_TRUE(hover(root().num(1).str("Command #1")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{0, 0, 0, lit, lit}));
    // A command of one call lights that call, not the next one of its projection.
    b.workload.drawCallGroups[1].count = 1;
    ASSERT_TRUE(hover(root().num(1).str("Command #1")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{0, 0, 0, lit, 0}));
    b.workload.drawCallGroups[1].count = 2;
    setOpen(root().str("S2D Commands"), false);
    // A closed pair header: all calls of the pair.
    ASSERT_TRUE(hover(root().num(1).str("Framebuffers #1")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{0, 0, lit, lit, lit}));
    // An open pair header: the calls of its open and closed projections alike.
    setOpen(root().num(0).str("Framebuffers #0"));
    setOpen(root().num(0).num(0).str("Perspective #0"));
    ASSERT_TRUE(hover(root().num(0).str("Framebuffers #0")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{lit, lit, 0, 0, 0}));
    // A call's own header: that call alone.
    setOpen(root().num(0).str("Framebuffers #0"), false);
    select(1, 0, 0);  // opens the call's branch and brings it into view
    ASSERT_TRUE(hover(root().call(1, 0, 0).str("Call #0")));
    EXPECT_EQ(debugger.highlightColors, (std::vector<uint32_t>{0, 0, lit, 0, 0}));
}

TEST_F(DebuggerPanels, PairsOperationsAndProjections) {
    draw();
    setOpen(root().num(0).str("Framebuffers #0"));
    setOpen(root().num(0).num(1).str("Framebuffer Operations(End)"));
    setOpen(root().num(0).num(1).str("Framebuffer Operations(End)").str("Operation #0"));
    setOpen(root().num(0).num(1).str("Framebuffer Operations(End)").str("Operation #1"));
    setOpen(root().num(0).num(0).str("Perspective #0"));
    setOpen(root().num(1).str("Framebuffers #1"));
    setOpen(root().num(1).num(0).str("Rectangle #0"));
    const std::string text = draw();
    for (const char* line :
         {"Display List Address: 0x80123456", "Display List Counter: 42", "Flush Reason: The color image was changed.",
          "Address: 1048576 / 0x100000", "Color format: Unknown (1)", "Tile ID: 77", "> Framebuffer Operations(End)", "Pixel size: G_IM_SIZ_16b", "Width: 320",
          "Read: 1", "Write: 0", "Draw Color Area: 1 2 3 4", "Address (Operation): 0x00100000",
          "Address (Tile): 0x00100800", "Bottom: 16", "Pixel Size: G_IM_SIZ_16b",
          "Pixel Format: G_IM_FMT_RGBA", "> Operation #0 CreateTileCopy", "> Operation #1 Unknown", "Viewport Scale: 160.000000 120.000000 511.000000",
          "Viewport Translate: 160.000000 120.000000 511.000000", "Viewport Clip Ratios: -2 -2 2 2", "Viewport Rect: -640 -480 1920 1440",
          "0x00000042 (POS 1 ROT 2 SCA 3 SKEW 4 PERSP 5 VERT 6 TC 7 TILE 8 LOOKAT 9 ORDER 10 ASPECT 11 EDIT 12)",
          "View (estimate):", "Merged projection (RSP):", "1.000000 0.000000 0.000000 0.000000",
          "Color format: G_IM_FMT_RGBA", "Pixel size: G_IM_SIZ_32b"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    EXPECT_TRUE(has(text, "Framebuffer Operations(End)"));
    EXPECT_FALSE(has(text, "(Start)"));
    // The rectangle projection shows its scissor and then its calls; only one projection
    // shows viewport lines.
    size_t viewportLines = 0;
    for (const std::string& line : lines(text)) {
        viewportLines += line.rfind("Viewport Scale:", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(viewportLines, 1u);

    // Each flush reason's text, and the text for any other value.
    const char* const reasons[] = {"No valid reason provided.",
                                   "The next framebuffer pair samples from this color image.",
                                   "The next framebuffer pair samples from this depth image.",
                                   "The color image was changed.",
                                   "The depth image was changed.",
                                   "All display lists were processed.",
                                   "No valid reason provided."};
    for (uint32_t reason = 0; reason < 7; reason++) {
        b.workload.framebufferPairs[0].flushReason = reason;
        const std::string shown = draw();
        EXPECT_TRUE(hasLine(shown, std::string("Flush Reason: ") + reasons[reason])) << reason << "\n" << shown;
    }
    b.workload.framebufferPairs[0].flushReason = 3;

    // The viewport's rectangle in quarter pixels, each corner to the nearest (halves away
    // from zero): x (160.0625 +- 2 x 160.125) x 4 = 1921.25 and -640.75, y (120.125 +-
    // 2 x 120.375) x 4 = 1443.5 and -482.5.
    b.workload.viewports[0] = {{160.125f, 120.375f, 511}, {160.0625f, 120.125f, 511}};
    EXPECT_TRUE(hasLine(draw(), "Viewport Rect: -641 -483 1921 1444"));
    b.workload.viewports[0] = {{160, 120, 511}, {160, 120, 511}};

    // A transform index just past the frame's lists shows none of them.
    b.workload.framebufferPairs[0].projections[0].transformIndex = 1;
    const std::string past = draw();
    for (const char* line : {"Viewport Scale:", "Matrix group:", "View (estimate):", "Projection (estimate):",
                             "Merged projection (RSP):"}) {
        EXPECT_FALSE(has(past, line)) << line << "\n" << past;
    }

    // Every list two entries long, then one of them cut back to one (or the group index one
    // past the groups): only that list's lines are missing at transform index 1.
    Prism::Workload& w = b.workload;
    struct Cut {
        const char* name;
        void (*apply)(Prism::Workload&);
        const char* missing;  // nullptr: every line shown
    };
    const Cut cuts[] = {
        {"nothing cut", [](Prism::Workload&) {}, nullptr},
        {"viewports", [](Prism::Workload& x) { x.viewports.resize(1); }, "Viewport Scale:"},
        {"clip ratios", [](Prism::Workload& x) { x.viewportClipRatios.resize(1); }, "Viewport Scale:"},
        {"group indices", [](Prism::Workload& x) { x.viewProjMatrixGroupIndices.resize(1); }, "Matrix group:"},
        {"group index past the groups", [](Prism::Workload& x) { x.viewProjMatrixGroupIndices[1] = 2; },
         "Matrix group:"},
        {"view transforms", [](Prism::Workload& x) { x.viewTransforms.resize(1); }, "View (estimate):"},
        {"projection transforms", [](Prism::Workload& x) { x.projTransforms.resize(1); }, "Projection (estimate):"},
        {"merged transforms", [](Prism::Workload& x) { x.viewProjTransforms.resize(1); }, "Merged projection (RSP):"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        w.viewports.resize(2, w.viewports[0]);
        w.viewportClipRatios.resize(2, w.viewportClipRatios[0]);
        w.viewProjMatrixGroupIndices.resize(2);
        w.viewProjMatrixGroupIndices[1] = 1;
        w.viewTransforms.resize(2, w.viewTransforms[0]);
        w.projTransforms.resize(2, w.projTransforms[0]);
        w.viewProjTransforms.resize(2, w.viewProjTransforms[0]);
        cut.apply(w);
        const std::string text = draw();
        for (const char* line : {"Viewport Scale:", "Matrix group:", "View (estimate):", "Projection (estimate):",
                                 "Merged projection (RSP):"}) {
            const bool shown = cut.missing == nullptr || std::strcmp(cut.missing, line) != 0;
            EXPECT_EQ(has(text, line), shown) << line << "\n" << text;
        }
        if (cut.missing == nullptr) {
            EXPECT_TRUE(has(text, "0x00000043 (POS 12 ")) << text;
        }
    }
}

TEST_F(DebuggerPanels, APendingSelectionOpensExactlyTheSelectedCall) {
    draw();
    // The user had the other pair and call open.
    setOpen(root().num(0).str("Framebuffers #0"));
    setOpen(root().num(0).num(0).str("Perspective #0"));
    setOpen(root().num(0).num(0).num(0).str("Call #0"));
    std::string text = select(1, 0, 0);
    EXPECT_FALSE(debugger.openSelection);
    EXPECT_TRUE(has(text, "Rect: ")) << text;
    EXPECT_FALSE(has(text, "Face Indices Start"));
    EXPECT_TRUE(has(text, "Triangle #1"));
    size_t callHeaders = 0;
    for (size_t at = text.find("Call #"); at != std::string::npos; at = text.find("Call #", at + 1)) {
        callHeaders++;  // the triangle projection and its calls stay closed
    }
    EXPECT_EQ(callHeaders, 1u);
    // The next frame keeps that state.
    text = draw();
    EXPECT_TRUE(has(text, "Rect: "));
    EXPECT_FALSE(has(text, "Display List Counter: 42"));
}

TEST_F(DebuggerPanels, TheSelectedCallAndTileComeToTheTop) {
    // A short window, with a panel taller than it above the tree.
    inspector.frame([] {
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 240.0f));
        ImGui::Begin("Game editor");
        ImGui::End();
    });
    draw();
    setOpen(root().str("VI"));
    select(1, 1, 1);
    draw();  // the scroll is applied as the window begins
    float top = 0.0f;
    float scroll = 0.0f;
    withContext([&] {
        top = child()->Pos.y;
        scroll = child()->Scroll.y;
    });
    EXPECT_GT(scroll, 0.0f);
    auto hoveredAtTop = [&] {
        inspector.io([&](ImGuiIO& io) { io.MousePos = ImVec2(120.0f, top + 10.0f); });
        draw();
        ImGuiID hovered = 0;
        withContext([&] { hovered = GImGui->HoveredId; });
        return hovered;
    };
    EXPECT_EQ(hoveredAtTop(), root().call(1, 1, 1).str("Call #1").id);

    // A selected tile comes after its call's header: the tile's node is at the top.
    debugger.selectedTileIndex = 12;
    select(1, 1, 1);
    draw();
    EXPECT_EQ(hoveredAtTop(), root().call(1, 1, 1).num(1).str("Texture tile").id);
}

TEST_F(DebuggerPanels, CallHeaderGeometryAndThePresetRequest) {
    std::string text = select(0, 0, 0);
    setOpen(root().call(0, 0, 0).str("Vertex contents"));
    setOpen(root().call(0, 0, 0).str("Min/Max model matrix"));
    text = draw();
    for (const char* line :
         {"Triangle count: 1", "Face Indices Start: 0",
          "#0: INDEX 0 POS 1.00 2.00 3.00 TC 7.00 8.00 NORM/COL 1 2 3 4 VIEWPROJ 0 WORLD 0 FOG 0 LIGHT 2/1 LOOKAT 0 "
          "POS_TF 1.00 2.00 3.00 4.00 POS_SCR 10.00 20.00 0.5000",
          "#1: INDEX 1 POS 4.00 5.00 6.00 TC 9.00 10.00 NORM/COL 5 6 7 8 VIEWPROJ 0 WORLD 1 FOG 1 LIGHT 3/2 LOOKAT 1 "
          "POS_TF 5.00 6.00 7.00 8.00 POS_SCR 30.00 40.00 0.2500",
          "Min matrix segmented address: 0x06001000", "Min matrix physical address: 0x00201000", "Min matrix group:",
          "0x00000043 (POS 12 ROT 11 SCA 10 SKEW 9 PERSP 8 VERT 7 TC 6 TILE 5 LOOKAT 4 ORDER 3 ASPECT 2 EDIT 1)",
          "Max matrix segmented address: 0x06002000", "Max matrix:"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    EXPECT_TRUE(has(text, "Min/Max model matrix: 0/1"));
    EXPECT_FALSE(has(text, "#3: INDEX")) << text;  // past the call's one triangle
    // Bits 3 and 7 of the change mask; bit 30 is past the attributes.
    const std::vector<std::string> all = lines(text);
    const auto changed = std::find(all.begin(), all.end(), "Draw Attributes Changed");
    ASSERT_LT(changed + 3, all.end());
    EXPECT_EQ(*(changed + 1), "Unknown");
    EXPECT_EQ(*(changed + 2), "Combine");
    EXPECT_EQ(*(changed + 3), "Triangle count: 1");
    EXPECT_FALSE(has(text, "Triangle contents"));

    press(root().call(0, 0, 0).str("Create draw call mod"));
    EXPECT_TRUE(createPreset);
    Prism::DrawCallKey expected;
    expected.tmemHashes[1] = 0x1234;
    expected.combineL = 0xFCFFFFFF;
    expected.combineH = 0xFFFE793C;
    expected.otherModeL = 0x33;
    expected.otherModeH = 0x44;
    expected.geometryMode = 0x55;
    EXPECT_EQ(key, expected);

    // A vertex missing from any one per-vertex list (its last entry, or last element of it,
    // dropped) is not shown; the dropped value stays in the list's storage, so a read past the
    // end would still print it.
    Prism::Workload& w = b.workload;
    auto dropLast = [&](const char* what, auto& list) {
        const auto saved = list;
        list.pop_back();
        const std::string shown = draw();
        EXPECT_TRUE(has(shown, "#0: INDEX 0 ")) << what << "\n" << shown;
        EXPECT_FALSE(has(shown, "#1: INDEX 1 ")) << what << "\n" << shown;
        list = saved;
    };
    dropLast("positions", w.positions);
    dropLast("texcoords", w.texcoords);
    dropLast("colors", w.colors);
    dropLast("view-projection indices", w.viewProjIndices);
    dropLast("world indices", w.worldIndices);
    dropLast("fog indices", w.fogIndices);
    dropLast("light indices", w.lightIndices);
    dropLast("light counts", w.lightCounts);
    dropLast("look-at indices", w.lookAtIndices);
    dropLast("clip positions", w.clipPositions);
    dropLast("screen positions", w.screenPositions);
    EXPECT_TRUE(has(draw(), "#1: INDEX 1 "));
}

TEST_F(DebuggerPanels, RectangleAndTriangleCalls) {
    std::string text = select(1, 0, 0);
    setOpen(root().call(1, 0, 0).str("Triangle contents"));
    text = draw();
    for (const char* line :
         {"Rect: 4 8 44 48 (1.00 2.00 11.00 12.00)", "Dsdx: 4294966272 (-1.000000)", "Dtdy: 1024 (1.000000)",
          "Triangle count: 2",
          "#0: POS 1.000 2.000 3.000 4.000 TC 1.000 2.000 COL 0.125 0.250 0.375 0.500",
          "#1: POS 5.000 6.000 7.000 8.000 TC 3.000 4.000 COL 0.625 0.750 0.875 1.000",
          "#2: POS 9.000 10.000 11.000 12.000 TC 5.000 6.000 COL 0.062 0.188 0.312 0.438"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    // The corners past the lists are left out.
    EXPECT_FALSE(has(text, "#3: POS"));
    EXPECT_FALSE(has(text, "Draw Attributes Changed"));
    EXPECT_FALSE(has(text, "Vertex contents"));

    // A triangle call whose corners start past the list's first vertex: corners 3 to 5 of
    // seven, none before and none after.
    Prism::Workload& w = b.workload;
    w.rawPositions.clear();
    w.rawTexcoords.clear();
    w.rawColors.clear();
    for (int i = 0; i < 28; i++) {
        w.rawPositions.push_back(float(i + 1));
        w.rawColors.push_back(0.125f * float(i));
    }
    for (int i = 0; i < 14; i++) {
        w.rawTexcoords.push_back(float(i + 1));
    }
    w.framebufferPairs[1].projections[1].drawCalls[0].rawVertexStart = 3;
    select(1, 1, 0);
    setOpen(root().call(1, 1, 0).str("Triangle contents"));
    text = draw();
    for (const char* line : {"#3: POS 13.000 14.000 15.000 16.000 TC 7.000 8.000 COL 1.500 1.625 1.750 1.875",
                             "#4: POS 17.000 18.000 19.000 20.000 TC 9.000 10.000 COL 2.000 2.125 2.250 2.375",
                             "#5: POS 21.000 22.000 23.000 24.000 TC 11.000 12.000 COL 2.500 2.625 2.750 2.875"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    EXPECT_FALSE(has(text, "#2: POS"));
    EXPECT_FALSE(has(text, "#6: POS"));

    text = select(1, 1, 0);
    EXPECT_TRUE(has(text, "Triangle contents"));
    EXPECT_FALSE(has(text, "Vertex contents"));
    EXPECT_FALSE(has(text, "Min/Max model matrix"));
    EXPECT_FALSE(has(text, "Rect: "));
}

TEST_F(DebuggerPanels, LoadOperationsAndTextureTiles) {
    debugger.selectedLoadIndex = 1;
    debugger.selectedTileIndex = 1;
    std::string text = select(0, 0, 0);
    EXPECT_TRUE(has(text, "Load operation #1:"));
    for (const char* line : {"Address: 0x80300001", "Type: Block", "Tile #0", "Upper left S 4 (1.00)",
                             "Upper left T 9 (2.25)", "Lower right S 61 (15.25)", "DXT 501",
                             "Addressing S G_TX_WRAP", "Sample Width 101"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    EXPECT_TRUE(has(text, "Hash: 0x0000000000001234"));
    EXPECT_TRUE(has(text, "[ Dump TMEM ]"));
    EXPECT_FALSE(has(text, "Lower right T 501"));
    EXPECT_FALSE(has(text, "Texcoord"));  // max below min
    EXPECT_FALSE(has(text, "Sample Width 100"));

    // The other load types and the tile of the first texture.
    setOpen(root().call(0, 0, 0).num(0).str("Load operation"));
    setOpen(root().call(0, 0, 0).num(2).str("Load operation"));
    setOpen(root().call(0, 0, 0).num(0).str("Texture tile"));
    text = draw();
    for (const char* line : {"Type: Tile", "Type: TLUT", "Lower right T 500 (125.00)", "Lower right T 502 (125.50)",
                             "Upper left T 8 (2.00)", "Lower right S 60 (15.00)", "Upper left T 10 (2.50)",
                             "Lower right S 62 (15.50)",
                             "Min Texcoord: 0 0", "Max Texcoord: 9 9"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }

    // A tile copy that exists, and one that is gone: only "Dump TMEM" for that one.
    debugger.selectedTileIndex = 2;
    text = select(1, 0, 0);
    setOpen(root().call(1, 0, 0).num(0).str("Texture tile").str("Tile Copy"));
    text = draw();
    for (const char* line : {"> Tile Copy ID 77", "Address 1048576 / 0x100000", "Left 5", "Width 10", "Height 20"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    EXPECT_FALSE(has(text, "Hash: "));
    setOpen(root().call(1, 0, 0).num(0).str("Texture tile"), false);
    setOpen(root().call(1, 0, 0).num(1).str("Texture tile"));
    text = draw();
    EXPECT_TRUE(hasLine(text, "Sample Width 103")) << text;
    EXPECT_FALSE(has(text, "Tile Copy"));
    EXPECT_FALSE(has(text, "Hash: "));
    EXPECT_TRUE(hasLine(text, "[ Dump TMEM ]"));
}

TEST_F(DebuggerPanels, RDPStateAndBlenderText) {
    Prism::DrawCall& call = b.workload.framebufferPairs[0].projections[0].drawCalls[0].drawCall;
    std::string text = select(0, 0, 0);
    for (const char* node : {"Combine", "Other mode low", "Other mode high", "Geometry mode"}) {
        setOpen(root().call(0, 0, 0).str(node));
    }
    // 1-cycle without force-blend.
    call.otherModeL = (1u << 22) | (1u << 18) | (1u << 2) | 3u;
    call.otherModeH = (1u << 12) | (1u << 14);
    call.geometryMode = (1u << 17) | (1u << 2) | 0x3000u;
    call.cullBothMask = 0x3000u;
    call.shadingSmoothMask = 0x200000u;
    const int32_t convertK[6] = {-175, 42, -9, 77, 108, 255};
    std::copy(std::begin(convertK), std::end(convertK), call.convertK);
    // Every component distinct, so each line shows its own fields in order.
    const float prim[4] = {0.125f, 0.25f, 0.375f, 0.5f};
    const float env[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float fog[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    const float blend[4] = {9.0f, 10.0f, 11.0f, 12.0f};
    std::copy(std::begin(prim), std::end(prim), call.primColor);
    std::copy(std::begin(env), std::end(env), call.envColor);
    std::copy(std::begin(fog), std::end(fog), call.fogColor);
    std::copy(std::begin(blend), std::end(blend), call.blendColor);
    call.primLodFrac = 0.625f;
    call.primLodMin = 0.75f;
    call.primDepthZ = 0.875f;
    call.primDepthDz = 1.5f;
    const float keyCenter[3] = {13.0f, 14.0f, 15.0f};
    const float keyScale[3] = {16.0f, 17.0f, 18.0f};
    std::copy(std::begin(keyCenter), std::end(keyCenter), call.keyCenter);
    std::copy(std::begin(keyScale), std::end(keyScale), call.keyScale);
    text = draw();
    for (const char* line :
         {"Prim color: 0.125000 0.250000 0.375000 0.500000", "Prim LOD (Frac/Min): 0.625000 0.750000",
          "Prim depth (Z/DZ): 0.875000 1.500000", "Env color: 1.000000 2.000000 3.000000 4.000000",
          "Fog color: 5.000000 6.000000 7.000000 8.000000", "Blend color: 9.000000 10.000000 11.000000 12.000000",
          "Key center: 13.000000 14.000000 15.000000", "Key scale: 16.000000 17.000000 18.000000",
          "Convert K: -175 42 -9 77 108 255",
          "Blender cycles used: 1", "Blender cycles computed: 0", "Blender simple emulation: 1",
          "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * FRAMEBUFFER_ALPHA)", "Z source: G_ZS_PRIM",
          "Alpha compare: G_AC_DITHER", "Cycle type: G_CYC_1CYCLE", "Texture filtering: Unknown",
          "Texture LUT: Unknown", "Combiner key: G_CK_NONE", "Lighting: 1", "Cull flags: 12288", "Shading: 1",
          "Shading smooth: 0", "Fill color: 1.000000 0.000000 0.000000 1.000000", "Scissor Mode: 0"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    // The combiner as the command set it (G_CC_SHADE): the first word low, the second high,
    // and D = SHADE in colour and alpha of both cycles.
    EXPECT_TRUE(has(text, "Combine: 4244635647 4294867260"));
    const auto countLines = [](const std::string& all, const std::string& line) {
        const std::vector<std::string> split = lines(all);
        return std::count(split.begin(), split.end(), line);
    };
    EXPECT_EQ(countLines(text, "Color: (C_ZERO(15) - C_ZERO(15)) * C_ZERO(31) + C_SHADE(4)"), 2) << text;
    EXPECT_EQ(countLines(text, "Alpha: (A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_SHADE(4)"), 2) << text;
    // Each cycle is headed once by the blender and once by the combiner.
    EXPECT_EQ(countLines(text, "Cycle #0:"), 2) << text;
    EXPECT_EQ(countLines(text, "Cycle #1:"), 2) << text;
    // G_CC_MODULATEIA: TEXEL0 x SHADE in colour and alpha.
    call.combine0 = 0xFC121824;
    call.combine1 = 0xFF33FFFF;
    text = draw();
    EXPECT_EQ(countLines(text, "Color: (C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)"), 2) << text;
    EXPECT_EQ(countLines(text, "Alpha: (A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)"), 2) << text;
    EXPECT_FALSE(has(text, "Blender approximation"));
    EXPECT_FALSE(has(text, " / ("));
    EXPECT_FALSE(has(text, "Passthrough"));

    // 2-cycle with force-blend, both cycles CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A.
    call.otherModeL = (1u << 22) | (1u << 20) | (1u << 14);
    call.otherModeH = 1u << 20;
    text = draw();
    for (const char* line : {"Blender cycles used: 2", "Blender cycles computed: 2", "Blender simple emulation: 0",
                             "Blender approximation: 1", "Passthrough: 0", "Numerator can overflow: 0",
                             "Uses framebuffer color: 1", "Cycle type: G_CYC_2CYCLE"}) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    // The divisor follows the second cycle only.
    const std::vector<std::string> all = lines(text);
    int divisors = 0;
    int cycle = -1;
    for (const std::string& line : all) {
        if (line == "Cycle #0:" || line == "Cycle #1:") {
            cycle = line[7] - '0';
        }
        if (line.find(" / (CC_ALPHA + ONE_MINUS_A)") != std::string::npos) {
            divisors++;
            EXPECT_EQ(cycle, 1);
        }
    }
    EXPECT_EQ(divisors, 1);

    // A 16-bit colour image decodes the low half only, each 5-bit channel widened to eight
    // bits (v << 3 | v >> 2): red 1 -> 8, green 31 -> 255, blue 16 -> 132, alpha 0.
    call.fillColor = 0x5A5A0FE0u;
    text = draw();
    EXPECT_TRUE(hasLine(text, "Fill color: 0.031373 1.000000 0.517647 0.000000")) << text;
    // Every bit of the low half counts: all set give white at full alpha.
    call.fillColor = 0x0000FFFFu;
    text = draw();
    EXPECT_TRUE(hasLine(text, "Fill color: 1.000000 1.000000 1.000000 1.000000")) << text;
    call.fillColor = 0x5A5A0FE0u;

    // A 32-bit colour image decodes the whole word as RGBA8.
    text = select(1, 0, 0);
    EXPECT_TRUE(hasLine(text, "Fill color: 0.250980 0.501961 0.000000 0.000000")) << text;
}

// Every field of the other modes and the geometry mode read from its own bits: one row per
// field value with only those bits set.
TEST_F(DebuggerPanels, EachModeFieldIsReadFromItsOwnBits) {
    Prism::DrawCall& call = b.workload.framebufferPairs[0].projections[0].drawCalls[0].drawCall;
    select(0, 0, 0);
    for (const char* node : {"Other mode low", "Other mode high", "Geometry mode"}) {
        setOpen(root().call(0, 0, 0).str(node));
    }
    enum Word { L, H, G };
    struct Case {
        Word word;
        uint32_t value;
        const char* line;
    };
    const Case cases[] = {
        {L, 0, "Alpha compare: G_AC_NONE"},
        {L, 1u << 0, "Alpha compare: G_AC_THRESHOLD"},
        {L, 2u << 0, "Alpha compare: UNKNOWN"},
        {L, 0, "Coverage destination: CVG_DST_CLAMP"},
        {L, 1u << 8, "Coverage destination: CVG_DST_WRAP"},
        {L, 2u << 8, "Coverage destination: CVG_DST_FULL"},
        {L, 3u << 8, "Coverage destination: CVG_DST_SAVE"},
        {L, 1u << 12, "Coverage multiply alpha: 1"},
        {L, 1u << 13, "Alpha coverage select: 1"},
        {L, 1u << 7, "Color on coverage: 1"},
        {L, 1u << 3, "Anti-aliasing enabled: 1"},
        {L, 0, "Z source: G_ZS_PIXEL"},
        {L, 1u << 4, "Z compare: 1"},
        {L, 1u << 5, "Z update: 1"},
        {L, 0, "Z mode: ZMODE_OPA"},
        {L, 1u << 10, "Z mode: ZMODE_INTER"},
        {L, 2u << 10, "Z mode: ZMODE_XLU"},
        {L, 3u << 10, "Z mode: ZMODE_DEC"},
        {L, 1u << 14, "Force blender: 1"},
        {L, 1u << 15, "Force blender: 0"},
        {H, 1u << 20, "Cycle type: G_CYC_2CYCLE"},
        {H, 2u << 20, "Cycle type: G_CYC_COPY"},
        {H, 3u << 20, "Cycle type: G_CYC_FILL"},
        {H, 0, "Texture filtering: G_TF_POINT"},
        {H, 2u << 12, "Texture filtering: G_TF_BILERP"},
        {H, 3u << 12, "Texture filtering: G_TF_AVERAGE"},
        {H, 0, "Texture detail: G_TD_CLAMP"},
        {H, 1u << 17, "Texture detail: G_TD_SHARPEN"},
        {H, 2u << 17, "Texture detail: G_TD_DETAIL"},
        {H, 3u << 17, "Texture detail: G_TD_SHARPEN | G_TD_DETAIL"},
        {H, 0, "Texture LUT: G_TT_NONE"},
        {H, 2u << 14, "Texture LUT: G_TT_RGBA16"},
        {H, 3u << 14, "Texture LUT: G_TT_IA16"},
        {H, 0, "Alpha Dither: G_AD_PATTERN"},
        {H, 1u << 4, "Alpha Dither: G_AD_NOTPATTERN"},
        {H, 2u << 4, "Alpha Dither: G_AD_NOISE"},
        {H, 3u << 4, "Alpha Dither: G_AD_DISABLE"},
        {H, 0, "RGB Dither: G_CD_MAGICSQ"},
        {H, 1u << 6, "RGB Dither: G_CD_BAYER"},
        {H, 2u << 6, "RGB Dither: G_CD_NOISE"},
        {H, 3u << 6, "RGB Dither: G_CD_DISABLE"},
        {H, 1u << 8, "Combiner key: G_CK_KEY"},
        {H, 0, "Texture LOD: G_TL_TILE"},
        {H, 1u << 16, "Texture LOD: G_TL_LOD"},
        {H, 0, "Texture perspective: G_TP_NONE"},
        {H, 1u << 19, "Texture perspective: G_TP_PERSP"},
        {G, 0, "Lighting: 0"},
        {G, 1u << 17, "Lighting: 1"},
        {G, 1u << 22, "Point lighting: 1"},
        {G, 1u << 18, "Texture gen: 1"},
        {G, 1u << 19, "Texture gen linear: 1"},
        {G, 1u << 16, "Fog: 1"},
        {G, 1u << 2, "Shading: 1"},
        {G, 1u << 3, "Shading: 0"},
    };
    for (const Case& c : cases) {
        call.otherModeL = c.word == L ? c.value : 0u;
        call.otherModeH = c.word == H ? c.value : 0u;
        call.geometryMode = c.word == G ? c.value : 0u;
        const std::string text = draw();
        EXPECT_TRUE(hasLine(text, c.line)) << c.line << " from 0x" << std::hex << c.value << "\n" << text;
    }
}

// The names of the image formats, texel sizes and addressing modes, and the first value past
// each table.
TEST(DebuggerNames, FormatsSizesAndAddressingModes) {
    const std::pair<uint32_t, const char*> formats[] = {{0, "G_IM_FMT_RGBA"}, {1, "Unknown (1)"}, {2, "G_IM_FMT_CI"},
                                                        {3, "G_IM_FMT_IA"},   {4, "G_IM_FMT_I"},  {5, "Unknown (5)"}};
    for (const auto& [value, name] : formats) {
        EXPECT_EQ(Prism::pixelFormatName(value), name) << value;
    }
    const std::pair<uint32_t, const char*> sizes[] = {
        {0, "G_IM_SIZ_4b"}, {1, "G_IM_SIZ_8b"}, {2, "G_IM_SIZ_16b"}, {3, "G_IM_SIZ_32b"}, {4, "Unknown (4)"}};
    for (const auto& [value, name] : sizes) {
        EXPECT_EQ(Prism::pixelSizeName(value), name) << value;
    }
    const std::pair<uint32_t, const char*> modes[] = {{0, "G_TX_WRAP"},
                                                      {1, "G_TX_MIRROR"},
                                                      {2, "G_TX_CLAMP"},
                                                      {3, "G_TX_MIRROR | G_TX_CLAMP"},
                                                      {4, "Unknown (4)"}};
    for (const auto& [value, name] : modes) {
        EXPECT_EQ(Prism::texAddressingName(value), name) << value;
    }
}

class DebuggerDumps : public prism_test::TextureCacheTest {
protected:
    void TearDown() override {
        platform::FileDialog::set_program_for_tests("zenity");
        prism_test::TextureCacheTest::TearDown();
    }

    // The save dialog answers with `path`, or is cancelled when it is empty.
    void dialogAnswers(const fs::path& path) {
        const fs::path script = temp.path() / ("dialog" + std::to_string(scripts++));
        std::ofstream out(script);
        out << "#!/bin/sh\n" << (path.empty() ? std::string("exit 1") : "echo '" + path.string() + "'") << "\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        platform::FileDialog::set_program_for_tests(script.string());
    }

    std::string draw() { return drawTab(inspector, debugger, vi, b.workload, store, cache.get(), key, createPreset); }

    ImGuiID id(const char* label, int tile = -1) {
        ImGuiID result = 0;
        inspector.io([&](ImGuiIO&) {
            for (ImGuiWindow* window : GImGui->Windows) {
                if (std::strstr(window->Name, "##debugger") != nullptr) {
                    IdPath path = IdPath{window->ID}.call(0, 0, 0);
                    result = (tile >= 0 ? path.num(tile).str("Texture tile").str(label) : path.str(label)).id;
                }
            }
        });
        return result;
    }

    void press(ImGuiID button) {
        inspector.frame([&] { ImGui::ActivateItem(button); });
        draw();
    }

    // The files in the folder besides the dialog stand-ins.
    std::vector<std::string> written() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dialog", 0) != 0) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    HeadlessInspector inspector;
    Debugger debugger;
    WorkloadBuilder b;
    Prism::FramebufferStore store;
    Prism::VIRegisterWords vi{};
    Prism::DrawCallKey key;
    bool createPreset = false;
    testkit::TempDir temp;
    int scripts = 0;
};

TEST_F(DebuggerDumps, ShaderSourcesAndTMEMGoWhereTheDialogSays) {
    plant(b);
    debugger.selectedTileIndex = 1;
    debugger.openSelection = true;
    draw();
    const Prism::SpecializedSource source = Prism::generateSpecializedSource(Prism::RenderParams{1, 2, 3, 4, 5});
    ASSERT_FALSE(source.pixel.empty());
    ASSERT_NE(source.pixel, source.vertex);

    // Cancelled: nothing written.
    dialogAnswers({});
    press(id("Dump Pixel Shader"));
    EXPECT_TRUE(written().empty());

    dialogAnswers(temp.path() / "pixel.hlsl");
    press(id("Dump Pixel Shader"));
    EXPECT_EQ(contents(temp.path() / "pixel.hlsl"), source.pixel);
    dialogAnswers(temp.path() / "vertex.hlsl");
    press(id("Dump Vertex Shader"));
    EXPECT_EQ(contents(temp.path() / "vertex.hlsl"), source.vertex);

    // TMEM of the tile hashed 0x1234: missing from the cache, then there.
    dialogAnswers(temp.path() / "tmem.bin");
    press(id("Dump TMEM", 1));
    EXPECT_EQ(written(), (std::vector<std::string>{"pixel.hlsl", "vertex.hlsl"}));
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i * 7 + (i == 10 ? 0x0D : 0));
    }
    bytes[11] = '\n';
    cache->queueGPUUploadTMEM(0x1234, 0, bytes.data(), int32_t(bytes.size()), 4, 4, 0, Prism::RDPTile(), false);
    cache->waitForGPUUploads();
    dialogAnswers({});
    press(id("Dump TMEM", 1));
    EXPECT_EQ(written(), (std::vector<std::string>{"pixel.hlsl", "vertex.hlsl"}));
    dialogAnswers(temp.path() / "tmem.bin");
    press(id("Dump TMEM", 1));
    EXPECT_EQ(contents(temp.path() / "tmem.bin"), std::string(bytes.begin(), bytes.end()));
}

// Frames whose records point anywhere: every panel open, nothing read outside the lists
// (run under AddressSanitizer in CI).
TEST_F(DebuggerPanels, RecordsPointingAnywhereAreNeverFollowedOutOfTheFrame) {
    uint32_t seed = 0xC0FFEEu;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    auto wild = [&](uint32_t small) { return next(3) == 0 ? 0xFFFFFFFFu - next(4) : next(small); };
    draw();
    for (const char* header : {"VI", "Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"}) {
        setOpen(root().str(header));
    }
    for (int round = 0; round < 60; round++) {
        Prism::Workload& w = b.workload;
        for (uint32_t p = 0; p < w.pairCount; p++) {
            Prism::FramebufferPair& pair = w.framebufferPairs[p];
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                Prism::Projection& projection = pair.projections[j];
                projection.transformIndex = wild(3);
                for (uint32_t c = 0; c < projection.drawCount; c++) {
                    Prism::ProjectionDrawCall& entry = projection.drawCalls[c];
                    entry.drawCall.triangleCount = wild(4);
                    entry.drawCall.tileStart = wild(14);
                    entry.drawCall.tileCount = wild(5);
                    entry.drawCall.loadOpStart = wild(6);
                    entry.drawCall.loadOpCount = wild(5);
                    entry.drawCall.minWorldIndex = uint16_t(wild(3));
                    entry.drawCall.maxWorldIndex = uint16_t(wild(3));
                    entry.faceStart = wild(4);
                    entry.rawVertexStart = wild(4);
                }
            }
        }
        for (uint32_t& face : w.faceIndices) {
            face = wild(3);
        }
        w.worldMatrixGroupIndices[next(2)] = wild(3);
        w.viewProjMatrixGroupIndices[0] = wild(3);
        for (Prism::WorkloadMessage& m : w.messages) {
            m.index = wild(14);
            m.projectionIndex = wild(3);
            m.callIndex = wild(3);
        }
        for (Prism::DrawCallGroup& g : w.drawCallGroups) {
            g.pairIndex = wild(3);
            g.projectionIndex = wild(3);
            g.drawCallIndex = wild(3);
            g.count = wild(4);
        }
        w.screenModifications.resize(next(5));
        select(next(3), next(3), next(3));
        inspector.io([&](ImGuiIO& io) { io.MousePos = ImVec2(60.0f, float(next(720))); });
        for (int k = 0; k < 3; k++) {
            for (const char* node : {"Vertex contents", "Min/Max model matrix", "Triangle contents"}) {
                setOpen(root().call(int(debugger.selectedPairIndex), int(debugger.selectedProjectionIndex),
                                    int(debugger.selectedCallIndex))
                            .str(node));
            }
            debugger.selectedTileIndex = int32_t(next(14));
            debugger.selectedLoadIndex = int32_t(next(6));
            debugger.openSelection = true;
            draw();
        }
        const int warning = int(next(uint32_t(w.messages.size())));
        inspector.frame([&] { ImGui::ActivateItem(root().num(warning).str(w.messages[warning].text.c_str()).id); });
        draw();
    }
}

}  // namespace
}  // namespace inspector_test
