// Display-list decoding: the command tables of the microcode families, the database that
// recognises a microcode by hashing it, and the driver that walks display lists and raw RDP
// command buffers through the current table.
//
// A command is 8 bytes in RDRAM, w0 then w1, each a host word; the opcode is w0's top byte.
// Handlers take the renderer state and the cursor (a host pointer to the command being run):
// a handler reading further commands advances the cursor by 8 per command, a jump sets it to
// the target minus 8, and null ends the walk. Display-list thread only; nothing is locked.
#pragma once

#include "prism/common/elapsed_timer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace rhi {
struct RenderInterface;
struct RenderDevice;
struct RenderCommandList;
struct RenderFramebuffer;
}  // namespace rhi

namespace Prism {

class RendererState;

using GbiType = uint32_t;
inline constexpr GbiType kGbiUnsupported = 0;
inline constexpr GbiType kGbiRdp = 1;
inline constexpr GbiType kGbiF3D = 2;
inline constexpr GbiType kGbiF3DFourTriangles = 3;
inline constexpr GbiType kGbiF3DColorIndex = 4;
inline constexpr GbiType kGbiF3DIndexByFive = 5;
inline constexpr GbiType kGbiF3DEX = 6;
inline constexpr GbiType kGbiF3DEX2 = 7;
inline constexpr GbiType kGbiF3DZEX2 = 8;
inline constexpr GbiType kGbiS2DEX = 9;
inline constexpr GbiType kGbiS2DEX2 = 10;
inline constexpr GbiType kGbiL3DEX2 = 11;
inline constexpr uint32_t kGbiTypeCount = 12;

using GbiHandler = void (*)(RendererState& state, uint8_t*& cursor);
using GbiHook = void (*)(RendererState& state);

struct GbiOpTable {
    GbiType type = 0;
    GbiHook hook1 = nullptr;  // start of every graphics task
    GbiHook hook2 = nullptr;  // a switch to this microcode in the middle of a list
    std::array<GbiHandler, 256> handlers = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    // Of the last detected build: reduced, no near clipping, rejection, H build.
    std::array<uint8_t, 4> flags = {};
    uint8_t pointLighting = 0;

    void clear();
};

// One known microcode build.
struct GbiEntry {
    const char* name;
    GbiType type;
    std::array<uint8_t, 4> flags;
    uint8_t pointLighting;
};

// Builds whose segment starts hash alike over the first `byteCount` bytes (XXH3-64, seed 0).
// A hash with all bits set marks a probe group, which prints the hash at its length.
struct GbiHashGroup {
    uint32_t byteCount = 0;
    uint64_t hash = 0;
    std::vector<const GbiEntry*> entries;
};

inline constexpr uint64_t kGbiProbeHash = ~uint64_t(0);

// Text-segment and data-segment groups, sorted by byte count on construction.
struct MicrocodeDatabase {
    std::vector<GbiHashGroup> text;
    std::vector<GbiHashGroup> data;

    MicrocodeDatabase(std::vector<GbiHashGroup> textGroups, std::vector<GbiHashGroup> dataGroups);
    // The builds the renderer knows.
    static const MicrocodeDatabase& builtIn();
};

// The twelve family tables, indexed by `GbiType`. Construction clears them and fills the
// process-wide extended sub-command table.
class GbiRegistry {
public:
    std::array<GbiOpTable, kGbiTypeCount> tables;

    GbiRegistry();
    GbiOpTable& table(GbiType type) { return tables[type % kGbiTypeCount]; }
};

// Table 1, with the RDP commands in raw numbering installed on first use.
GbiOpTable* rdpCommandTable(GbiRegistry& registry);
// The RDP command decoders at 0xC0 + id (GBI numbering) or at id (raw numbering).
void installRdpHandlers(GbiOpTable& table, bool gbiNumbering);
// The family's commands, hooks and constants over the GBI-numbered RDP commands.
void setupFamily(GbiOpTable& table, GbiType type);

// Hashes the microcode's text and data starts at the given addresses (masked with 0xFFFFF8)
// against the database; the table of the build both agree on (initialised on first use), or
// null. A microcode the database does not hold is left to the caller to report
// (`notInDatabase` is set for it); groups that share no build are reported on standard
// error. Bytes past RDRAM's end hash as zero.
GbiOpTable* detectMicrocode(GbiRegistry& registry, const MicrocodeDatabase& database, const uint8_t* rdram,
                            uint64_t rdramSize, uint32_t textAddress, uint32_t dataAddress,
                            bool* notInDatabase = nullptr);
// The build name that a data segment carries and the sizes recorded with it, on standard
// error: what a maintainer needs to add the build to the database.
void printMicrocodeName(const uint8_t* rdram, uint64_t rdramSize, uint32_t dataAddress);

// What the S2DEX decoders keep of the microcode's data memory: the last texture-load object,
// the four texture-load status words and the load marker.
struct ObjectLoadState {
    std::array<uint8_t, 256> object = {};
    std::array<uint32_t, 4> status = {};
    uint8_t loadMarker = 0x80;
};

class DisplayListDriver {
public:
    // Commands one walk may run; a list that loops past this is stopped.
    static constexpr uint64_t kDefaultCommandBudget = uint64_t(1) << 20;

    GbiRegistry registry;
    GbiOpTable* currentTable = nullptr;
    uint8_t extendedOpcode = 0;
    GbiHandler extendedHandler = nullptr;
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;
    ObjectLoadState objectLoad;
    // Run by the full-sync command before the DP interrupt: closes the frame.
    std::function<void(RendererState&)> frameFlush;

    DisplayListDriver();
    ~DisplayListDriver();
    DisplayListDriver(const DisplayListDriver&) = delete;
    DisplayListDriver& operator=(const DisplayListDriver&) = delete;

    void setRendererState(RendererState* state);
    RendererState* rendererState() const { return state; }
    // The database detection uses (the built-in one unless set).
    void setDatabase(const MicrocodeDatabase* database) { this->database = database; }
    // The family decoded when detection fails (0: none, the failure leaves no table).
    void setFallbackFamily(GbiType type) { fallbackFamily = type; }
    void setCommandBudget(uint64_t budget) { commandBudget = budget; }

    void selectMicrocode(uint32_t textAddress, uint32_t dataAddress, bool taskStart);
    void runDisplayList(uint32_t address, uint8_t* first);
    // The list at an RDRAM address.
    // Only the tests call this: the application passes the host pointer it already has.
    void runDisplayList(uint32_t address);
    void runRdpCommands(uint32_t address, const uint8_t* begin, const uint8_t* end);

    void setExtendedOpcode(uint8_t opcode) { extendedOpcode = opcode; }
    void clearExtendedOpcode() { extendedOpcode = 0; }
    // The full-sync command: the frame flush (or, without one, the end of the frame's
    // extensions), then the DP interrupt.
    void fullSync();
    // The per-frame values of the extended commands back to their defaults.
    void endFrameExtensions();

    uint64_t commandsRun() const { return lastWalkCommands; }
    // The end of the raw RDP range being walked (null outside a raw walk): commands that read
    // further commands stop there.
    const uint8_t* rawWalkEnd() const { return rawEnd; }

private:
    RendererState* state = nullptr;
    const MicrocodeDatabase* database = nullptr;
    GbiType fallbackFamily = 0;
    uint64_t commandBudget = kDefaultCommandBudget;
    uint64_t lastWalkCommands = 0;
    const uint8_t* rawEnd = nullptr;
    // How long the current walk has taken.
    ElapsedTimer walkTimer;

    void beginWalk(uint32_t address, bool raw);
    // Adds the walk's time to the renderer state's display-list profiling timer.
    void endWalk();
};

// The bounded command fetch every decoder uses: advances the cursor to the next command and
// reads it, or ends the walk (null cursor, one log line) when it lies outside RDRAM.
bool nextCommand(RendererState& state, uint8_t*& cursor, uint32_t& w0, uint32_t& w1);
// True when the 8 bytes at `cursor` lie inside the renderer's RDRAM.
bool commandInRDRAM(const RendererState& state, const uint8_t* cursor);

// Hooks the shell installs before the renderer starts: set-up, each presented frame, teardown.
using RenderHookInit = void (*)(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device);
using RenderHookDraw = void (*)(rhi::RenderCommandList* commandList, rhi::RenderFramebuffer* framebuffer);
using RenderHookDeinit = void (*)();
void setRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit);
RenderHookInit getRenderHookInit();
RenderHookDraw getRenderHookDraw();
RenderHookDeinit getRenderHookDeinit();

}  // namespace Prism
