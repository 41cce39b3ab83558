// The audio heap's set-up and the one-time relocation of the instrument bank files and the
// sequence bank file read from the cartridge: offsets become RAM addresses (inside a bank
// file) or cartridge addresses (sample data, sequences).
#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

// Rounds a heap's start up to a 16-byte boundary and turns the offsets in loaded bank and sequence
// files into addresses, in place. bank_file_setup walks the banks and passes their instruments to
// bank_instrument_setup, which goes on to the sounds and wave tables. Relocated flags in the
// game's RAM let shared banks, instruments, sounds and wave tables be reached twice yet adjusted
// once. seq_file_setup keeps no such flag, so a second run over the same file would add the base
// again.
void audio_heap_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800375B0);
    const uint32_t heap = u32(ctx->a0);
    uint32_t base = u32(ctx->a1);
    // An aligned base is kept. 0x80200009 has a remainder of 9, so 7 is added and the heap starts
    // at 0x80200010.
    if ((base & 15u) != 0) base = base + 16u - (base & 15u);
    wr32(rdram, heap + kHeapBase, base);
    wr32(rdram, heap + kHeapCurrent, base);
    wr32(rdram, heap + kHeapLength, u32(ctx->a2));
    wr32(rdram, heap + kHeapCount, 0);
}

void func_80037650(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037650);
}

// Takes the instrument's RAM address in a0, the file's start in a1 and the cartridge base of the
// sample data in a3; a2 is not read.
void bank_instrument_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037660);
    const uint32_t inst = u32(ctx->a0);
    const uint32_t file = u32(ctx->a1);
    const uint32_t wave_rom = u32(ctx->a3);
    // The flag is tested before an offset is touched: adding the file's start to an entry that is
    // already an address would ruin it.
    if (rd8(rdram, inst + kInstrumentRelocated) != 0) return;
    wr8(rdram, inst + kInstrumentRelocated, 1);
    for (int32_t k = 0; k < rd16s(rdram, inst + kInstSoundCount); ++k) {
        const uint32_t entry = inst + kInstSounds + 4u * static_cast<uint32_t>(k);
        const uint32_t sound = file + rd32(rdram, entry);
        // The entry is rewritten before the sound's own flag is tested, because two instruments
        // may hold separate entries for one sound. With the file at 0x80200000, offset 0x340
        // becomes 0x80200340.
        wr32(rdram, entry, sound);
        if (rd8(rdram, sound + kSoundRelocated) != 0) continue;
        wr8(rdram, sound + kSoundRelocated, 1);
        for (uint32_t field : {kSoundEnvelope, kSoundKeyMap, kSoundWaveTable}) {
            wr32(rdram, sound + field, file + rd32(rdram, sound + field));
        }
        // Read only after the loop above, which has just made this field an address.
        const uint32_t wave = rd32(rdram, sound + kSoundWaveTable);
        if (rd8(rdram, wave + kWaveRelocated) != 0) continue;
        wr8(rdram, wave + kWaveRelocated, 1);
        // Samples are addressed on the cartridge, so this field takes wave_rom while its
        // neighbours take file.
        wr32(rdram, wave + kWaveRom, wave_rom + rd32(rdram, wave + kWaveRom));
        const uint32_t kind = rd8(rdram, wave + kWaveKind);
        if (kind == kWaveKindAdpcm) {
            wr32(rdram, wave + kWaveCodebook, file + rd32(rdram, wave + kWaveCodebook));
        }
        // A loop word of 0 stays 0, or it would turn into the address of the file's start.
        if ((kind == kWaveKindAdpcm || kind == kWaveKindRaw16) && rd32(rdram, wave + kWaveLoop) != 0) {
            wr32(rdram, wave + kWaveLoop, file + rd32(rdram, wave + kWaveLoop));
        }
    }
}

// An entry of 0 (no bank, no instrument) stays 0, as the percussion word does: relocating
// it would make the file header pass for a bank or an instrument.
void bank_file_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037754, 0x80037756, 0x8003775E);
    ctx->sp -= 0x28;
    // Values needed after a call live in the N64 frame, since host locals would not survive a
    // resume at one of the prologue's later addresses.
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    frame_wr(rdram, ctx, 0x1C, u32(ctx->a1));
    // A file with another revision is left wholly untouched.
    if (rd16s(rdram, u32(ctx->a0) + kBankFileRevision) != kBankRevision) {
        ctx->sp += 0x28;
        return;
    }
    for (frame_wr(rdram, ctx, 0x20, 0);
         s32(frame_rd(rdram, ctx, 0x20)) < rd16s(rdram, frame_rd(rdram, ctx, 0x18) + kBankFileCount);
         frame_wr(rdram, ctx, 0x20, frame_rd(rdram, ctx, 0x20) + 1)) {
        {
            const uint32_t file = frame_rd(rdram, ctx, 0x18);
            const uint32_t entry = file + kBankFileBanks + 4u * frame_rd(rdram, ctx, 0x20);
            const uint32_t offset = rd32(rdram, entry);
            if (offset == 0) continue;
            const uint32_t bank = file + offset;
            wr32(rdram, entry, bank);
            // The bank's entry is already an address here, so a second entry for the same bank is
            // still converted before the contents are skipped.
            if (rd8(rdram, bank + kBankRelocated) != 0) continue;
            wr8(rdram, bank + kBankRelocated, 1);
            frame_wr(rdram, ctx, 0x24, bank);
            const uint32_t percussion = rd32(rdram, bank + kBankPercussion);
            if (percussion == 0) goto instruments;
            wr32(rdram, bank + kBankPercussion, file + percussion);
            ctx->a0 = reg(file + percussion);
            ctx->a1 = reg(file);
            ctx->a3 = reg(frame_rd(rdram, ctx, 0x1C));
        }
        DEDARA_CALL(0x80037756, 0x80037660, bank_instrument_setup);
    instruments:
        for (frame_wr(rdram, ctx, 0x14, 0);
             s32(frame_rd(rdram, ctx, 0x14)) < rd16s(rdram, frame_rd(rdram, ctx, 0x24) + kBankInstrumentCount);
             frame_wr(rdram, ctx, 0x14, frame_rd(rdram, ctx, 0x14) + 1)) {
            {
                const uint32_t file = frame_rd(rdram, ctx, 0x18);
                const uint32_t entry = frame_rd(rdram, ctx, 0x24) + kBankInstruments + 4u * frame_rd(rdram, ctx, 0x14);
                const uint32_t offset = rd32(rdram, entry);
                if (offset == 0) continue;
                wr32(rdram, entry, file + offset);
                ctx->a0 = reg(file + offset);
                ctx->a1 = reg(file);
                ctx->a3 = reg(frame_rd(rdram, ctx, 0x1C));
            }
            DEDARA_CALL(0x8003775E, 0x80037660, bank_instrument_setup);
        }
    }
    ctx->sp += 0x28;
}

// The count is signed, and zero or less changes nothing. Only the first word of an entry is moved:
// base 0x400000 and offset 0x120 give 0x400120.
void seq_file_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037858);
    const uint32_t file = u32(ctx->a0);
    const uint32_t base = u32(ctx->a1);
    const int32_t count = rd16s(rdram, file + kSeqFileCount);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = file + kSeqFileEntries + kSeqEntrySize * static_cast<uint32_t>(i);
        wr32(rdram, entry, base + rd32(rdram, entry));
    }
}

DEDARA_REGISTER(kSectionResident, 0x800375B0, dedara::kSizeToNext, audio_heap_init);
DEDARA_REGISTER(kSectionResident, 0x80037650, dedara::kSizeToNext, func_80037650);
DEDARA_REGISTER(kSectionResident, 0x80037660, dedara::kSizeToNext, bank_instrument_setup);
DEDARA_REGISTER(kSectionResident, 0x80037754, dedara::kSizeToNext, bank_file_setup);
DEDARA_REGISTER(kSectionResident, 0x80037858, dedara::kSizeToNext, seq_file_setup);

}  // namespace bmk::translated
