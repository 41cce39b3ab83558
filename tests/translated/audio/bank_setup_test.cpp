// Relocation of the instrument bank files and the sequence bank file, and the audio
// heap's set-up.
#include "driver_fixture.h"

namespace drivertest {
namespace {

constexpr uint32_t kFile = 0x80400000u;
constexpr uint32_t kWave = 0x00907570u;

class BankSetupTest : public DriverTest {
protected:
    // Banks [0x20, none, 0x20 again, 0x1C0]. Bank 0x20: no percussion, instruments
    // [0x40, 0x60, none, 0x60 again]; both instruments share sound 0x80 (ADPCM wave
    // 0x120, no loop), the first also has sound 0xA0 (raw wave 0x140 with a loop). Bank
    // 0x1C0: no instruments, percussion 0x1E0 with sound 0x200 on a wave of type 2 (0x220).
    void plant(uint32_t revision = 0x4231) {
        set_h(kFile + 0, revision);
        set_h(kFile + 2, 4);
        const uint32_t banks[4] = {0x20, 0, 0x20, 0x1C0};
        for (uint32_t i = 0; i < 4; ++i) set_w(kFile + 4 + 4 * i, banks[i]);
        set_h(kFile + 0x20, 4);
        set_w(kFile + 0x20 + kBankPercussion, 0);
        set_w(kFile + 0x2C, 0x40);
        set_w(kFile + 0x30, 0x60);
        set_w(kFile + 0x34, 0);
        set_w(kFile + 0x38, 0x60);
        set_h(kFile + 0x40 + kInstSoundCount, 2);
        set_w(kFile + 0x50, 0x80);
        set_w(kFile + 0x54, 0xA0);
        set_h(kFile + 0x60 + kInstSoundCount, 1);
        set_w(kFile + 0x70, 0x80);
        for (uint32_t s : {0x80u, 0xA0u}) {
            set_w(kFile + s + kSoundEnvelope, 0x100);
            set_w(kFile + s + kSoundKeyMap, 0x110);
        }
        set_w(kFile + 0x80 + kSoundWaveTable, 0x120);
        set_w(kFile + 0xA0 + kSoundWaveTable, 0x140);
        wave(0x120, 0x10, 0, 0, 0x160);
        wave(0x140, 0x800, 1, 0x170, 0x180);
        set_h(kFile + 0x1C0, 0);
        set_w(kFile + 0x1C0 + kBankPercussion, 0x1E0);
        set_h(kFile + 0x1E0 + kInstSoundCount, 1);
        set_w(kFile + 0x1F0, 0x200);
        set_w(kFile + 0x200 + kSoundWaveTable, 0x220);
        wave(0x220, 0x1000, 2, 0x230, 0x240);
    }
    void wave(uint32_t at, uint32_t sample, uint32_t kind, uint32_t loop, uint32_t book) {
        set_w(kFile + at + kWaveRom, sample);
        set_b(kFile + at + kWaveKind, kind);
        set_w(kFile + at + kWaveLoop, loop);
        set_w(kFile + at + kWaveCodebook, book);
    }
    std::vector<uint32_t> words(uint32_t bytes) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < bytes; i += 4) out.push_back(w(kFile + i));
        return out;
    }
};

TEST_F(BankSetupTest, OtherRevisionsLeaveTheFileAsLoaded) {
    for (uint32_t revision : {0x4230u, 0x4232u}) {
        plant(revision);
        const auto before = words(0x260);
        call(bank_file_setup, {kFile, kWave});
        EXPECT_EQ(words(0x260), before) << std::hex << revision;
    }
}

// The bank count is a signed halfword: a negative count (a damaged file) names no bank.
TEST_F(BankSetupTest, NegativeBankCountsRelocateNothing) {
    for (uint32_t count : {0xFFFFu, 0x8000u}) {
        plant();
        set_h(kFile + 2, count);
        const auto before = words(0x260);
        call(bank_file_setup, {kFile, kWave});
        EXPECT_EQ(words(0x260), before) << std::hex << count;
    }
}

TEST_F(BankSetupTest, RelocatesEveryRecordOnceAndKeepsAbsentEntries) {
    plant();
    call(bank_file_setup, {kFile, kWave});
    // Bank entries: an absent one stays 0; a bank named twice is set up once.
    EXPECT_EQ(w(kFile + 4), kFile + 0x20);
    EXPECT_EQ(w(kFile + 8), 0u);
    EXPECT_EQ(w(kFile + 12), kFile + 0x20);
    EXPECT_EQ(w(kFile + 16), kFile + 0x1C0);
    EXPECT_EQ(h(kFile + 2), 4);  // the header was not taken for a bank
    EXPECT_EQ(b(kFile + 0x20 + kBankRelocated), 1u);
    EXPECT_EQ(w(kFile + 0x20 + kBankPercussion), 0u);
    EXPECT_EQ(w(kFile + 0x2C), kFile + 0x40);
    EXPECT_EQ(w(kFile + 0x30), kFile + 0x60);
    EXPECT_EQ(w(kFile + 0x34), 0u);
    EXPECT_EQ(w(kFile + 0x38), kFile + 0x60);  // an instrument named twice: its entries both relocated
    // The shared sound: each instrument's entry relocated, the sound itself once.
    EXPECT_EQ(w(kFile + 0x50), kFile + 0x80);
    EXPECT_EQ(w(kFile + 0x54), kFile + 0xA0);
    EXPECT_EQ(w(kFile + 0x70), kFile + 0x80);
    EXPECT_EQ(w(kFile + 0x80 + kSoundEnvelope), kFile + 0x100);
    EXPECT_EQ(w(kFile + 0x80 + kSoundKeyMap), kFile + 0x110);
    EXPECT_EQ(w(kFile + 0x80 + kSoundWaveTable), kFile + 0x120);
    EXPECT_EQ(w(kFile + 0xA0 + kSoundEnvelope), kFile + 0x100);
    for (uint32_t s : {0x80u, 0xA0u, 0x200u}) EXPECT_EQ(b(kFile + s + kSoundRelocated), 1u);
    for (uint32_t i : {0x40u, 0x60u, 0x1E0u}) EXPECT_EQ(b(kFile + i + kInstrumentRelocated), 1u);
    // ADPCM without a loop: codebook relocated, loop 0 kept.
    EXPECT_EQ(w(kFile + 0x120 + kWaveRom), kWave + 0x10);
    EXPECT_EQ(w(kFile + 0x120 + kWaveLoop), 0u);
    EXPECT_EQ(w(kFile + 0x120 + kWaveCodebook), kFile + 0x160);
    // Raw: loop relocated, no codebook.
    EXPECT_EQ(w(kFile + 0x140 + kWaveRom), kWave + 0x800);
    EXPECT_EQ(w(kFile + 0x140 + kWaveLoop), kFile + 0x170);
    EXPECT_EQ(w(kFile + 0x140 + kWaveCodebook), 0x180u);
    // Percussion of the second bank; a wave of type 2 gets its sample address only.
    EXPECT_EQ(w(kFile + 0x1C0 + kBankPercussion), kFile + 0x1E0);
    EXPECT_EQ(w(kFile + 0x1F0), kFile + 0x200);
    EXPECT_EQ(w(kFile + 0x220 + kWaveRom), kWave + 0x1000);
    EXPECT_EQ(w(kFile + 0x220 + kWaveLoop), 0x230u);
    EXPECT_EQ(w(kFile + 0x220 + kWaveCodebook), 0x240u);
    for (uint32_t t : {0x120u, 0x140u, 0x220u}) EXPECT_EQ(b(kFile + t + kWaveRelocated), 1u);
}

TEST_F(BankSetupTest, AnAdpcmWaveWithALoopGetsBothItsLoopAndItsCodebookRelocated) {
    plant();
    wave(0x120, 0x10, 0, 0x150, 0x160);
    call(bank_file_setup, {kFile, kWave});
    EXPECT_EQ(w(kFile + 0x120 + kWaveRom), kWave + 0x10);
    EXPECT_EQ(w(kFile + 0x120 + kWaveLoop), kFile + 0x150);
    EXPECT_EQ(w(kFile + 0x120 + kWaveCodebook), kFile + 0x160);
    EXPECT_EQ(b(kFile + 0x120 + kWaveRelocated), 1u);
}

TEST_F(BankSetupTest, SequenceEntriesBecomeCartridgeAddressesAndKeepTheirLengths) {
    set_h(kFile + 2, 2);
    set_w(kFile + 4, 0x100);
    set_w(kFile + 8, 7777);
    set_w(kFile + 12, 0x2000);
    set_w(kFile + 16, 0x12345);
    set_w(kFile + 20, 0xABCD);  // past the count
    call(seq_file_setup, {kFile, kSeqBankRom});
    EXPECT_EQ(w(kFile + 4), kSeqBankRom + 0x100);
    EXPECT_EQ(w(kFile + 8), 7777u);
    EXPECT_EQ(w(kFile + 12), kSeqBankRom + 0x2000);
    EXPECT_EQ(w(kFile + 16), 0x12345u);
    EXPECT_EQ(w(kFile + 20), 0xABCDu);
}

TEST_F(BankSetupTest, HeapBaseIsRaisedToSixteenBytesAndTheLengthKept) {
    constexpr uint32_t kHeap = 0x80400800u;
    struct Case {
        uint32_t base, expected;
    };
    for (const Case& c : {Case{0x80128240u, 0x80128240u}, Case{0x80128244u, 0x80128250u}, Case{0x80128248u, 0x80128250u},
                         Case{0x8012824Fu, 0x80128250u}}) {
        set_w(kHeap + kHeapCount, 9);
        call(audio_heap_init, {kHeap, c.base, 308096});
        EXPECT_EQ(w(kHeap + kHeapBase), c.expected);
        EXPECT_EQ(w(kHeap + kHeapCurrent), c.expected);
        EXPECT_EQ(w(kHeap + kHeapLength), 308096u);
        EXPECT_EQ(w(kHeap + kHeapCount), 0u);
    }
}

}  // namespace
}  // namespace drivertest
