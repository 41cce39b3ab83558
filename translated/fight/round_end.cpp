// The round-end phase: after a knock-out it replaces the collision pass, keeps restarting
// the knocked-out fighter's reaction, moves its placement toward the arena's targets,
// switches to the closing tune, plays the cue with its flash and lets the winner cut the
// sequence short.
#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;
using mainloop::kFightMusicTrack;

namespace {

constexpr int32_t kMessageFrame = 20;
constexpr uint32_t kTuneFrame = 60;
constexpr uint32_t kSkipFrom = 63;
constexpr uint32_t kAttackButtons = 0x3F;
constexpr uint32_t kPadPressed = 2;            // newly pressed half of a `pad_bits` word
constexpr uint32_t kSinkArena = 7;
constexpr uint32_t kShortArena = 8;
constexpr uint32_t kSecondCueArena = 11;
constexpr uint32_t kFastFallArena = 14;
constexpr uint32_t kFirstTableArena = 6;
constexpr uint32_t kSinkFrames = 500;
constexpr uint32_t kCueGroup = 152;
constexpr uint32_t kCueVoice = 4014;
constexpr uint32_t kCueFlash = 0x2400;
constexpr uint32_t kSecondCueFlash = 0x1E00;
constexpr uint32_t kSecondCueFrame = 162;
constexpr uint32_t kFallen = 0xFF000000u;
constexpr uint32_t kReaction = 35;
constexpr uint32_t kTimerStands = 240;
constexpr uint32_t kStillHandler = 11;
constexpr uint32_t kTimerStill = 248;
constexpr uint32_t kTimerAgain = 26;
constexpr uint32_t kScaleFull = 0x1000;

// The label at which an entry joins the shared body: the top, the cue comparison or the final
// store of the placement.
enum class Start { Top, Compare, StoreVertical };

uint32_t loser_slot(const uint8_t* rdram) { return slot_address(rd8(rdram, kFinishSlot)); }

// Step 6: the limit of the arena and the value compared with it.
int32_t cue_limit(uint32_t arena) { return arena == kSinkArena ? 325 : arena == kShortArena ? 64 : 90; }
// Arena 7 derives its value from the frame counter, so the limit of 325 is met at frame 175 (500 -
// 175). The other arenas read the countdown byte, which this code does not change. A value equal
// to the limit means the cue is due; a smaller one means it is past.
int32_t cue_value(const uint8_t* rdram, uint32_t arena) {
    return arena == kSinkArena ? static_cast<int32_t>(kSinkFrames) - rd16s(rdram, kRoundEndFrames)
                               : static_cast<int32_t>(rd8(rdram, kRoundEndCountdown));
}

// Each player has four bytes of pad bits. The mask keeps the low six bits of the newly pressed
// half, so a button that is merely held does not count.
uint32_t pressed_attacks(const uint8_t* rdram, uint32_t player) {
    return rd16(rdram, kPadBits + 4 * player + kPadPressed) & kAttackButtons;
}

// Sets up the group sound shared by both cues. v1 carries the handler of the knocked-out fighter.
void cue_registers(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = kCueGroup;
    ctx->a1 = 0;
    ctx->v1 = reg(rd8(rdram, loser_slot(rdram) + kObjHandler));
}

}  // namespace

// One body serves three entries. `start` picks the label to jump to, while `own` tells the
// prologue which entry is running. Joining at a later label skips all the work above it, the frame
// counter included.
static void round_end_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AE7A4, 0x801AE7A6, 0x801AE7AE, 0x801AE7B6, 0x801AE7BE, 0x801AE7C6, 0x801AE7CE, 0x801AE7D6, 0,
        0x801AE8D4, 0x801AE7B6, 0x801AE7BE, 0x801AE7C6, 0x801AE7CE, 0x801AE7D6, 0,
        0x801AEAE0, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AE7A6, 0x801AE7AE, 0x801AE7B6, 0x801AE7BE, 0x801AE7C6, 0x801AE7CE,
                           0x801AE7D6);
    switch (start) {
        case Start::Top: break;
        case Start::Compare: goto compare;
        case Start::StoreVertical: goto store_vertical;
    }
    // Tested before the counter is raised, so the call that finds 20 runs this once and leaves 21
    // behind.
    if (rd16s(rdram, kRoundEndFrames) != kMessageFrame) goto frames;
    ctx->fp = reg(loser_slot(rdram));
    ctx->gp = reg(rd8(rdram, kFinishSlot));
    DEDARA_CALL_VRAM(0x801AE7A6, c::kFunc801BDC84);
frames:
    wr8(rdram, loser_slot(rdram) + kObjProjectilePhase, 0);
    wr16(rdram, kRoundEndFrames, rd16(rdram, kRoundEndFrames) + 1u);
    if (rd16s(rdram, kRoundEndFrames) == static_cast<int32_t>(kTuneFrame))
        wr8(rdram, kFightMusicTrack, rd8(rdram, kFightTuneSet + 3));
    // From frame 63 on a button press can end the phase; before that, presses are ignored.
    if (rd16s(rdram, kRoundEndFrames) < static_cast<int32_t>(kSkipFrom)) goto compare;
    {
        // kFinishSlot names the loser, so slot 1 there makes slot 0 the winner. If either slot is
        // run by the CPU, a press on either pad counts, which lets a human who lost cut the
        // sequence short too.
        const uint32_t winner = rd8(rdram, kFinishSlot) == 1 ? 0u : 1u;
        const bool cpu = rd8(rdram, slot_address(0) + kObjCpuFlag) != 0 || rd8(rdram, slot_address(1) + kObjCpuFlag) != 0;
        if (pressed_attacks(rdram, winner) == 0 && !(cpu && (pressed_attacks(rdram, 0) | pressed_attacks(rdram, 1)) != 0))
            goto compare;
    }
    // Returns straight after the check, so a frame that is cut short plays no cue and moves
    // nothing.
    DEDARA_CALL_VRAM(0x801AE7AE, c::kRoundEndCheck);
    return;

compare:
    // Equality holds the cue to the exact frame of the limit. That frame still continues to the
    // reaction and the placement, because the test below only catches smaller values.
    if (cue_value(rdram, rd8(rdram, kStageByte)) != cue_limit(rd8(rdram, kStageByte))) goto below_test;
    wr16(rdram, kFlashLevel, kCueFlash);
    cue_registers(rdram, ctx);
    DEDARA_CALL_VRAM(0x801AE7B6, c::kFightSoundGroupPlay);
    ctx->a0 = kCueVoice;
    DEDARA_CALL_VRAM(0x801AE7BE, c::kFightSoundRequest);
below_test:
    {
        const uint32_t arena = rd8(rdram, kStageByte);
        // Once past the limit, the frame ends here without reaction or placement. Most arenas give
        // the fighter one fixed vertical word; arena 7 instead adds 9 to its upper half and 224 to
        // the depth each frame, from frame 176 on.
        if (cue_value(rdram, arena) >= cue_limit(arena)) goto reaction;
        const uint32_t k = loser_slot(rdram);
        if (arena != kSinkArena) {
            wr32(rdram, k + kObjScreenY, kFallen);
        } else {
            wr16(rdram, k + kObjScreenY, rd16(rdram, k + kObjScreenY) + 9u);
            wr32(rdram, k + kObjDepth, rd32(rdram, k + kObjDepth) + 224u);
        }
        return;
    }

reaction:
    // Values of 240 and more mean that the reaction is not to be started again, so they are not
    // counted down.
    if (rd8(rdram, kKoReactionTimer) >= kTimerStands) goto scale;
    {
        // The decrement is tested in full width: 0 gives -1 and starts the reaction.
        const int32_t timer = static_cast<int32_t>(rd8(rdram, kKoReactionTimer)) - 1;
        wr8(rdram, kKoReactionTimer, static_cast<uint32_t>(timer));
        if (timer > 0) goto scale;
    }
    ctx->fp = reg(loser_slot(rdram));
    ctx->a2 = kReaction;
    DEDARA_CALL_VRAM(0x801AE7C6, c::kFighterStartReactionEntry801BC920);
    // Handler 11 gets 248, which is in the standing range, so its reaction plays once. The others
    // get 26 and start again on the 26th frame after this one, when the count reaches 0.
    wr8(rdram, kKoReactionTimer, rd8(rdram, loser_slot(rdram) + kObjHandler) == kStillHandler ? kTimerStill : kTimerAgain);
scale:
    wr16(rdram, loser_slot(rdram) + kObjScale, kScaleFull);
    wr16(rdram, loser_slot(rdram) + kObjSecondScale, kScaleFull);
    if (rd8(rdram, kStageByte) != kSecondCueArena || rd16s(rdram, kRoundEndFrames) != static_cast<int32_t>(kSecondCueFrame))
        goto placement;
    wr16(rdram, kFlashLevel, kSecondCueFlash);
    cue_registers(rdram, ctx);
    DEDARA_CALL_VRAM(0x801AE7CE, c::kFightSoundGroupPlay);
    ctx->a0 = kCueVoice;
    DEDARA_CALL_VRAM(0x801AE7D6, c::kFightSoundRequest);

placement:
    // t1 = the placement record in use, a3 = the depth step, fp = the knocked-out fighter,
    // t0 = its new vertical word.
    {
        const uint32_t arena = rd8(rdram, kStageByte);
        const uint32_t f = rd16(rdram, kRoundEndFrames);
        // Records are 8 bytes long and begin with arena 6, so the arena number must be at least 6
        // here. Each holds two halves of four bytes: horizontal target, vertical code, depth
        // target and an extra depth step. Byte 7 is also the frame after which the second half
        // applies; 0 means it never does.
        const uint32_t record = kRoundEndTables + 8u * (arena - kFirstTableArena);
        const uint32_t sw = rd8(rdram, record + 7);
        const bool second = sw != 0 && static_cast<int32_t>(sw) < rd16s(rdram, kRoundEndFrames);
        const uint32_t p = second ? record + 4 : record;
        // In the second half the depth step grows with time: with a switch frame of 100, frame 103
        // gives -3 and frame 110 gives -10. The first half uses a steady -16. Some of the vertical
        // codes below replace either value.
        uint32_t step = second ? sw - f : static_cast<uint32_t>(-16);
        const uint32_t k = loser_slot(rdram);
        const uint32_t h = rd32(rdram, k + kObjScreenX);
        // Covers 1/64 of the remaining distance each frame, so the movement slows as it nears the
        // target. From 64 towards 128 the first frame adds 1. The signed shift makes it work in
        // both directions.
        wr32(rdram, k + kObjScreenX, h + static_cast<uint32_t>(static_cast<int32_t>((rd8(rdram, p) << 16) - h) >> 6));
        const uint32_t code = rd8(rdram, p + 1);
        const uint32_t v = rd32(rdram, k + kObjScreenY);
        uint32_t target;
        switch (code) {
            case 0xFF:
                // Code 0xFF moves away from a point instead of towards one, so the speed grows
                // with the distance: by 1/32 from -192 on arena 14, by 1/64 from 48 elsewhere. At
                // 112 the latter adds 1.
                if (arena == kFastFallArena) {
                    ctx->t0 = reg(v + static_cast<uint32_t>(static_cast<int32_t>(v + 0xC00000u) >> 5));
                    step = static_cast<uint32_t>(-16);
                } else {
                    ctx->t0 = reg(v + static_cast<uint32_t>(static_cast<int32_t>(v - 0x300000u) >> 6));
                }
                goto vertical_done;
            case 0xFE:
                // A steady 0.75 per frame, since the whole part of the word is its upper half.
                ctx->t0 = reg(v + 0xC000u);
                step = static_cast<uint32_t>(-10);
                goto vertical_done;
            // Code 0 stands for a target of -192, which an unsigned byte could not hold.
            case 0: target = static_cast<uint32_t>(-0xC0); break;
            case 0xE8: target = 0xE8; step = static_cast<uint32_t>(-20); break;
            case 0xE0: target = 0xE0; step = static_cast<uint32_t>(-38); break;
            default: target = code; break;
        }
        ctx->t0 = reg(v + static_cast<uint32_t>(static_cast<int32_t>((target << 16) - v) >> 6));
    vertical_done:
        // These registers are the inputs of the store below. The entry that joins at that label
        // does not compute them, so its caller must have set all four.
        ctx->t1 = reg(p);
        ctx->a3 = reg(step);
        ctx->fp = reg(k);
    }
store_vertical:
    {
        const uint32_t k = u32(ctx->fp);
        const uint32_t p = u32(ctx->t1);
        wr32(rdram, k + kObjScreenY, u32(ctx->t0));
        uint32_t t = rd32(rdram, k + kObjDepth) & ~0xFu;
        const uint32_t g = rd8(rdram, p + 2) * 32u;
        // The depth counts as reached once it matches the target with its low four bits dropped;
        // it is then left as it is, low bits included.
        if (t == g) return;
        t += u32(ctx->a3);
        // Turns the usual negative step into a rise when it lands below the target. With a target
        // of 320 and an extra step of 0, a depth of 304 goes to 288 and then to 320.
        if (static_cast<int32_t>(t) < static_cast<int32_t>(g)) t += 32u + rd8(rdram, p + 3);
        wr32(rdram, k + kObjDepth, t);
    }
}

void round_end_phase(uint8_t* rdram, DedaraContext* ctx) { round_end_from(rdram, ctx, 0x801AE7A4, Start::Top); }
void round_end_entry_801AE8D4(uint8_t* rdram, DedaraContext* ctx) {
    round_end_from(rdram, ctx, 0x801AE8D4, Start::Compare);
}
// Needs fp, t0, t1 and a3 set by the caller, as it only stores the vertical word and steps the
// depth.
void round_end_entry_801AEAE0(uint8_t* rdram, DedaraContext* ctx) {
    round_end_from(rdram, ctx, 0x801AEAE0, Start::StoreVertical);
}

DEDARA_REGISTER(kSectionFight, 0x801AE7A4, dedara::kSizeToNext, round_end_phase);
DEDARA_REGISTER(kSectionFight, 0x801AE8D4, dedara::kSizeToNext, round_end_entry_801AE8D4);
DEDARA_REGISTER(kSectionFight, 0x801AEAE0, dedara::kSizeToNext, round_end_entry_801AEAE0);

}  // namespace bmk::translated
