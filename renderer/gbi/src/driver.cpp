// The display-list driver: microcode selection and the walks over display lists and raw RDP
// command buffers.
#include "commands.h"

#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Prism {

namespace {

// Turns a graphics task into handler calls. selectMicrocode picks the opcode table for the game's
// microcode, a walk reads one command at a time, and the entry for its opcode works on the shared
// RendererState. A handler gets the walk's cursor by reference: it can take further words through
// nextCommand, jump elsewhere, or set the cursor to null to end a display-list walk. Raw RDP
// buffers go through a second loop that measures commands by a length table and carries a split
// command over to the next buffer. A state must be attached with setRendererState before anything
// here runs.
RenderHookInit hookInit = nullptr;
RenderHookDraw hookDraw = nullptr;
RenderHookDeinit hookDeinit = nullptr;

const char* familyName(GbiType type) {
    static const char* const names[kGbiTypeCount] = {"unsupported", "RDP",    "F3D",     "F3D",
                                                     "F3D",         "F3D",    "F3DEX",   "F3DEX2",
                                                     "F3DZEX2",     "S2DEX",  "S2DEX2",  "L3DEX2"};
    // The modulo keeps the index inside the array whatever value the type holds.
    return names[type % kGbiTypeCount];
}

// The command length in 8-byte words, by command byte.
constexpr std::array<uint8_t, 256> makeCommandWordCounts() {
    std::array<uint8_t, 256> counts = {};
    for (uint32_t v = 0; v < 256; v++) {
        uint8_t n = 1;
        if ((v & 0xF8) == 0x08) {
            // Opcodes 0x08 to 0x0F grow with their low three bits: four words of base, then 8, 8
            // and 2 more. So 0x08 takes 4 words and 0x0F takes 4 + 8 + 8 + 2 = 22 words, or 176
            // bytes.
            n = uint8_t(4 + ((v & 4) != 0 ? 8 : 0) + ((v & 2) != 0 ? 8 : 0) + ((v & 1) != 0 ? 2 : 0));
        } else if ((v & 0xFE) == 0x24) {
            n = 2;
        }
        counts[v] = n;
    }
    return counts;
}

// Built at compile time and copied into the RDP state by setRendererState. The raw walk looks
// lengths up by a six-bit id, so it reads just the first 64 entries.
constexpr std::array<uint8_t, 256> kCommandWordCounts = makeCommandWordCounts();

}  // namespace

// Replaces all three hooks together, so a null argument removes the hook that was set before.
void setRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit) {
    hookInit = init;
    hookDraw = draw;
    hookDeinit = deinit;
}
RenderHookInit getRenderHookInit() { return hookInit; }
RenderHookDraw getRenderHookDraw() { return hookDraw; }
RenderHookDeinit getRenderHookDeinit() { return hookDeinit; }

bool commandInRDRAM(const RendererState& state, const uint8_t* cursor) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(state.rdram);
    const uintptr_t at = reinterpret_cast<uintptr_t>(cursor);
    // Comparing integers avoids ordering pointers that may not belong to the same block. The size
    // is tested before 8 is subtracted from it, so a tiny RDRAM cannot wrap around. With 0x800000
    // bytes, the last accepted offset is 0x7FFFF8.
    return cursor != nullptr && at >= base && state.rdramSize >= 8 && at - base <= state.rdramSize - 8;
}

// Moves the cursor on by one 8-byte word and loads its two halves. On failure the cursor becomes
// null and w0 and w1 stay unwritten, so a caller must return before it reads them or calls again.
bool nextCommand(RendererState& state, uint8_t*& cursor, uint32_t& w0, uint32_t& w1) {
    uint8_t* next = cursor + 8;
    bool inside;
    if (state.rdp->rawRdpList != 0) {
        const DisplayListDriver* driver = state.displayListDriver;
        const uint8_t* end = driver != nullptr ? driver->rawWalkEnd() : nullptr;
        // The order test comes first: with next past the end, the difference would be negative and
        // turn into a huge size_t.
        inside = end != nullptr && next < end && size_t(end - next) >= 8;
    } else {
        inside = commandInRDRAM(state, next);
    }
    if (!inside) {
        std::fprintf(stderr,
                     state.rdp->rawRdpList != 0 ? "[prism] RDP commands at 0x%08X run past their buffer; walk stopped\n"
                                                : "[prism] display list 0x%08X runs out of RDRAM; walk stopped\n",
                     state.currentDisplayListAddress);
        cursor = nullptr;
        return false;
    }
    cursor = next;
    w0 = gbi::word0(cursor);
    w1 = gbi::word1(cursor);
    return true;
}

DisplayListDriver::DisplayListDriver() : extendedHandler(gbi::extendedDispatch) {}

// The state points back at its driver. The link is cut only while it still names this object,
// because another driver may have attached itself since.
DisplayListDriver::~DisplayListDriver() {
    if (state != nullptr && state->displayListDriver == this) {
        state->displayListDriver = nullptr;
    }
}

// Detaches from the old state before attaching to the new one; null just detaches. Attaching also
// hands the RDP its command lengths and opcode table, which runRdpCommands depends on.
void DisplayListDriver::setRendererState(RendererState* newState) {
    if (state != nullptr && state->displayListDriver == this) {
        state->displayListDriver = nullptr;
    }
    state = newState;
    if (state != nullptr) {
        state->displayListDriver = this;
        state->rdp->commandWordCounts = kCommandWordCounts;
        state->rdp->bindRdpOpTable(rdpCommandTable(registry));
    }
}

// Chooses the table for a text and data address pair, then runs that table's hook. Detection is
// repeated only when the pair changes, while the hook runs on each call that has a table.
void DisplayListDriver::selectMicrocode(uint32_t textAddress, uint32_t dataAddress, bool taskStart) {
    if (!taskStart) {
        // A load in the middle of a list flushes the state first, before the table and the RSP
        // constants change underneath it.
        state->flush();
    }
    // Drops the top address byte and aligns down to 8 bytes, so 0x80123456 becomes 0x123450 and
    // different spellings of one address compare equal.
    textAddress &= 0xFFFFF8;
    dataAddress &= 0xFFFFF8;
    if (textAddress != lastTextAddress || dataAddress != lastDataAddress) {
        const MicrocodeDatabase& db = database != nullptr ? *database : MicrocodeDatabase::builtIn();
        bool notInDatabase = false;
        GbiOpTable* found =
            detectMicrocode(registry, db, state->rdram, state->rdramSize, textAddress, dataAddress, &notInDatabase);
        // An unsupported build has no end command: it counts as a failure.
        if (found != nullptr && found->type == kGbiUnsupported) {
            found = nullptr;
        }
        // The fallback counts only when detection gave no usable table and the chosen family lies
        // above kGbiRdp, so the unsupported and plain RDP types cannot serve as one.
        const bool fallback = found == nullptr && fallbackFamily > kGbiRdp && fallbackFamily < kGbiTypeCount;
        if (notInDatabase) {
            // Said once per change of the microcode's addresses (a pair that fails is not
            // detected again), with the build's name after it when its data carries one.
            if (fallback) {
                // The database's own line would call the game unsupported while its lists are
                // drawn all the same, decoded under the fallback family: this one says so.
                std::fprintf(stderr,
                             "[prism] microcode at 0x%06X/0x%06X is not in the microcode database; decoding its "
                             "display lists as %s\n",
                             textAddress, dataAddress, familyName(fallbackFamily));
            } else {
                std::fprintf(stderr,
                             "Unable to find a matching GBI in the current database. This game is not supported in "
                             "HLE.\n");
            }
            printMicrocodeName(state->rdram, state->rdramSize, dataAddress);
        } else if (fallback) {
            std::fprintf(stderr, "[prism] microcode at 0x%06X/0x%06X: decoding as %s\n", textAddress, dataAddress,
                         familyName(fallbackFamily));
        }
        if (fallback) {
            found = &registry.table(fallbackFamily);
            // Type 0 marks a table that has not been filled yet, so this setup happens once per
            // family. The family handlers go in after the RDP ones and win wherever both write the
            // same entry.
            if (found->type == 0) {
                found->type = fallbackFamily;
                installRdpHandlers(*found, true);
                setupFamily(*found, fallbackFamily);
            }
        }
        // This may store null. A display-list walk then stops at the first command that is not an
        // extended one.
        currentTable = found;
        if (currentTable != nullptr) {
            state->rsp->setGBI(
                MicrocodeConstants::fromTable(currentTable->constants, currentTable->flags[1], currentTable->pointLighting));
        }
        lastTextAddress = textAddress;
        lastDataAddress = dataAddress;
    }
    if (currentTable != nullptr) {
        // hook1 belongs to the start of a task, hook2 to a microcode load inside a list.
        GbiHook hook = taskStart ? currentTable->hook1 : currentTable->hook2;
        if (hook != nullptr) {
            hook(*state);
        }
    }
}

// Resets the per-walk state for both kinds of walk. The raw flag has to be set before any handler
// runs, since nextCommand uses it to choose between the RDRAM bound and the buffer's end.
void DisplayListDriver::beginWalk(uint32_t address, bool raw) {
    walkTimer = ElapsedTimer();
    state->rdp->rawRdpList = raw ? 1 : 0;
    state->rdp->extendedRectCount = 0;
    state->currentDisplayListAddress = address;
    state->displayListCounter++;
    state->beginWalk();
    state->flushFramebufferChanges();
    lastWalkCommands = 0;
}

void DisplayListDriver::endWalk() {
    // Microseconds become milliseconds here: a walk of 2500 adds 2.5.
    state->gameTimer.accumulated += static_cast<double>(walkTimer.elapsedMicroseconds()) / 1000.0;
}

void DisplayListDriver::runDisplayList(uint32_t address) {
    if (state->rdramRangeValid(address, 8)) {
        runDisplayList(address, state->fromRDRAM(address));
    } else {
        std::fprintf(stderr, "[prism] display list 0x%08X lies outside RDRAM; not walked\n", address);
    }
}

void DisplayListDriver::runDisplayList(uint32_t address, uint8_t* first) {
    beginWalk(address, false);
    // Nothing that a walk stopped early left on the stack may carry over into this one.
    state->displayListStack.clear();
    uint8_t* cursor = first;
    uint64_t count = 0;
    while (cursor != nullptr) {
        // Checked on every turn, because a handler can send the cursor anywhere through a jump or
        // a return.
        if (!commandInRDRAM(*state, cursor)) {
            std::fprintf(stderr, "[prism] display list 0x%08X runs out of RDRAM; walk stopped\n", address);
            break;
        }
        // Ends lists that loop back on themselves. The budget counts dispatched commands, so one
        // that takes three words through nextCommand counts once.
        if (count >= commandBudget) {
            std::fprintf(stderr, "[prism] display list 0x%08X ran past %llu commands; walk stopped\n", address,
                         static_cast<unsigned long long>(commandBudget));
            break;
        }
        count++;
        const uint8_t op = uint8_t(gbi::word0(cursor) >> 24);
        // Tested ahead of the table, so the enabled opcode hides the microcode's own entry for
        // that byte. Zero means that no extended opcode is active.
        if (extendedOpcode != 0 && op == extendedOpcode) {
            extendedHandler(*state, cursor);
        } else if (currentTable != nullptr) {
            if (GbiHandler handler = currentTable->handlers[op]; handler != nullptr) {
                handler(*state, cursor);
            }
        } else {
            // Without a table no command but the extended ones is understood.
            break;
        }
        if (cursor == nullptr) {
            break;
        }
        // Handlers leave the cursor on the last word they used. Jumps rely on this step too and
        // aim 8 bytes before their target.
        cursor += 8;
    }
    lastWalkCommands = count;
    endWalk();
}

void DisplayListDriver::runRdpCommands(uint32_t address, const uint8_t* begin, const uint8_t* end) {
    beginWalk(address, true);
    RDP& rdp = *state->rdp;
    const GbiOpTable* table = static_cast<const GbiOpTable*>(rdp.rdpOpTable);
    if (table == nullptr) {
        table = rdpCommandTable(registry);
    }
    if (begin == nullptr || end == nullptr || begin >= end) {
        endWalk();
        return;
    }
    // Finishes a command that the previous buffer cut off. Say 4 bytes of a 16-byte command were
    // held: the first pass adds 4 to complete the first word, learns the length and asks for 8
    // more, and the second pass adds those and runs it.
    while (rdp.partialMissingBytes > 0) {
        const size_t available = size_t(end - begin);
        const size_t copied = std::min<size_t>(rdp.partialMissingBytes, available);
        std::memcpy(rdp.partialCommand.data() + rdp.partialHeldBytes, begin, copied);
        begin += copied;
        rdp.partialHeldBytes += uint32_t(copied);
        rdp.partialMissingBytes -= uint32_t(copied);
        // This buffer was too short as well. The counts stay in the RDP state, and the next call
        // goes on from them.
        if (rdp.partialMissingBytes > 0) {
            endWalk();
            return;
        }
        uint8_t* carried = rdp.partialCommand.data();
        const uint8_t id = uint8_t((gbi::word0(carried) >> 24) & 0x3F);
        const uint32_t length = 8u * rdp.commandWordCounts[id];
        if (length > rdp.partialHeldBytes) {
            // Only the first word had been held: now the length is known.
            rdp.partialMissingBytes = length - rdp.partialHeldBytes;
            continue;
        }
        // Cleared before the handler runs. The missing count is already zero here, so the loop
        // ends after this command.
        rdp.partialHeldBytes = 0;
        if (GbiHandler handler = table->handlers[id]; handler != nullptr) {
            handler(*state, carried);
        }
    }
    const uint8_t* cursor = begin;
    // Kept on the driver only while the main loop runs, as the bound for handlers that read
    // further words.
    rawEnd = end;
    uint64_t count = 0;
    while (cursor != nullptr && cursor < end) {
        if (size_t(end - cursor) < 8) {
            // A partial first word: keep it for the next buffer.
            const uint32_t held = uint32_t(end - cursor);
            std::memcpy(rdp.partialCommand.data(), cursor, held);
            rdp.partialHeldBytes = held;
            // The length is known only with the whole first word; ask for that much first.
            rdp.partialMissingBytes = 8 - held;
            break;
        }
        if (count >= commandBudget) {
            std::fprintf(stderr, "[prism] RDP commands at 0x%08X ran past %llu commands; walk stopped\n", address,
                         static_cast<unsigned long long>(commandBudget));
            break;
        }
        count++;
        // Raw commands are told apart by six bits, so the bytes 0xE4 and 0x24 select the same
        // entry.
        const uint8_t id = uint8_t((gbi::word0(cursor) >> 24) & 0x3F);
        if (extendedOpcode != 0 && id == extendedOpcode) {
            uint8_t* walk = const_cast<uint8_t*>(cursor);
            extendedHandler(*state, walk);
            if (walk == nullptr) {
                break;
            }
            // The extended handler may have read more words, so the walk goes on from where it
            // left the cursor, not from a table length.
            cursor = walk + 8;
            continue;
        }
        const uint32_t length = 8u * rdp.commandWordCounts[id];
        // The command continues in the next buffer. With 80 bytes left of a 176-byte command, 80
        // are held and 96 are still missing.
        if (length > size_t(end - cursor)) {
            const uint32_t held = uint32_t(end - cursor);
            std::memcpy(rdp.partialCommand.data(), cursor, held);
            rdp.partialHeldBytes = held;
            rdp.partialMissingBytes = length - held;
            break;
        }
        if (GbiHandler handler = table->handlers[id]; handler != nullptr) {
            // The handler moves a copy. The length table alone decides where the next command
            // starts.
            uint8_t* copy = const_cast<uint8_t*>(cursor);
            handler(*state, copy);
        }
        cursor += length;
    }
    rawEnd = nullptr;
    lastWalkCommands = count;
    endWalk();
}

// Puts the extension settings back to their defaults, so a game has to enable the extended opcode
// again for the next frame. Sub-command 18 can pass only 0 or 1, which keeps 0xFF distinct from
// both.
void DisplayListDriver::endFrameExtensions() {
    extendedOpcode = 0;
    state->texcoordInterpolationParams[0] = 8092.0f;
    state->texcoordInterpolationParams[1] = 8092.0f;
    state->gameRateOverride = 0xFFFF;
    state->renderToRamOverride = 0xFF;
    state->extendedScale = 1.0f;
    state->extendedAddressing = 0;
    state->rdp->resetFrameExtensions();
}

// The order matters: the flush still sees this frame's extension settings, then they are reset,
// and the interrupt comes last, when the frame's work here is done.
void DisplayListDriver::fullSync() {
    if (frameFlush) {
        frameFlush(*state);
    }
    endFrameExtensions();
    state->raiseDPInterrupt();
}

}  // namespace Prism
