// The microcode's frame: the list fetch, the dispatch of every jump through the entry
// points, the end of the task and the commands that need no state of their own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine.h"
#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"

#ifndef BMK_RSP_BASELINE
#include <immintrin.h>
#endif

namespace bmk::rsp {

namespace {

// A jump: the value it used and the line of the jump site (for the failure report).
struct Jump {
    uint32_t target;
    int line;
};

void print_unhandled(const Machine& m, const Jump& j) {
    const uint32_t* r = m.r;
    std::printf("Unhandled jump target 0x%04X in microcode aspMain, coming from [%s:%d]\n", j.target, "rsp/aspMain",
                j.line);
    std::printf(
        "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
        "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
        "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
        "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
        r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16],
        r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29], r[30], r[31]);
    std::fflush(stdout);
}

// Fetches the next block of at most 320 bytes of the list into the command buffer.
Jump fetch_block(Machine& m) {
    const int32_t left = static_cast<int32_t>(m.r[kRegListLeft]);
    const uint32_t n = left > static_cast<int32_t>(kCommandBlockSize) ? kCommandBlockSize : static_cast<uint32_t>(left);
    m.r[kRegBlockLeft] = n;
    m.r[kRegReturn] = 0x1178;
    m.dmem_dma_in(m.r[kRegListAddress], kAudioCommandBuffer, n);
    return {m.r[kRegReturn], __LINE__};
}

// Reads the command at the command pointer and jumps through the handler table. The four
// list registers are updated one by one: merged into one vector load and store, the load
// would wait for the separate stores of the command before.
__attribute__((optimize("no-tree-slp-vectorize"))) Jump command_step(Machine& m) {
    const uint32_t p = m.r[kRegCommandPointer];
    const uint32_t w0 = m.word(p);
    m.r[kRegW0] = w0;
    m.r[kRegW1] = m.word(p + 4);
    const uint32_t opcode = (w0 >> 24) & 0x7Fu;
    const uint32_t target = static_cast<uint32_t>(static_cast<int32_t>(m.shalf(kAudioHandlerTable + 2 * opcode)));
    m.r[kRegTarget] = target;
    m.r[kRegListLeft] -= 8;
    m.r[kRegBlockLeft] -= 8;
    m.r[kRegListAddress] += 8;
    m.r[kRegCommandPointer] = p + 8;
    return {target, __LINE__};
}

// The end of a command: the next one of the block, the next block, or the end of the task.
bool next_command(Machine& m, Jump& j) {
    if (static_cast<int32_t>(m.r[kRegBlockLeft]) > 0) {
        j = command_step(m);
        return true;
    }
    m.r[kRegContinuation] = 0x1130;
    if (static_cast<int32_t>(m.r[kRegListLeft]) <= 0) return false;
    j = fetch_block(m);
    return true;
}

void audio_op_segment(Machine& m) {
    const uint32_t w1 = m.r[kRegW1];
    m.set_word(kAudioSegmentTable + 4u * (w1 >> 24), w1 & 0xFFFFFFu);
}

void audio_op_set_buffer(Machine& m) {
    const uint32_t w0 = m.r[kRegW0];
    const uint32_t w1 = m.r[kRegW1];
    if (flags_of(w0) & set_buffer_flag_aux) {
        m.set_half(kAuxDryRight, kAudioBufferArea + lo16(w0));
        m.set_half(kAuxWetLeft, kAudioBufferArea + hi16(w1));
        m.set_half(kAuxWetRight, kAudioBufferArea + lo16(w1));
    } else {
        m.set_half(kBufIn, kAudioBufferArea + lo16(w0));
        m.set_half(kBufOut, kAudioBufferArea + hi16(w1));
        m.set_half(kBufCount, lo16(w1));
    }
}

void audio_op_set_volume(Machine& m) {
    const uint32_t w0 = m.r[kRegW0];
    const uint32_t w1 = m.r[kRegW1];
    const uint32_t flags = flags_of(w0);
    if (flags & set_volume_flag_gains) {
        m.set_half(kDryGain, lo16(w0));
        m.set_half(kWetGain, lo16(w1));
    } else if (flags & set_volume_flag_volume) {
        m.set_half((flags & set_volume_flag_left) ? kVolLeft : kVolRight, lo16(w0));
    } else if (flags & set_volume_flag_left) {
        m.set_half(kRampTargetLeft, lo16(w0));
        m.set_word(kRampRateLeft, w1);
    } else {
        m.set_half(kRampTargetRight, lo16(w0));
        m.set_word(kRampRateRight, w1);
    }
}

void audio_op_set_loop(Machine& m) { m.set_word(kLoopAddress, m.resolve_segment_address(m.r[kRegW1])); }

void audio_op_clear(Machine& m) {
    const uint32_t n = lo16(m.r[kRegW1]);
    const uint32_t d = kAudioBufferArea + lo16(m.r[kRegW0]);
    const uint32_t bytes = (n + 15u) & ~15u;
    uint32_t k = 0;
    if ((d & 3u) == 0) {
        // Whole host words up to the end of DMEM at once.
        const uint32_t start = d & kDmemMask;
        k = std::min(bytes, kDmemSize - start);
        std::memset(m.dmem + start, 0, k);
    }
    for (; k < bytes; k += 4) m.set_word(d + k, 0);
}

void audio_op_move(Machine& m) {
    const uint32_t n = lo16(m.r[kRegW1]);
    const uint32_t s = kAudioBufferArea + lo16(m.r[kRegW0]);
    const uint32_t d = kAudioBufferArea + hi16(m.r[kRegW1]);
    for (uint32_t k = 0; k < n; k += 16) {
        uint8_t group[16];
        for (uint32_t b = 0; b < 16; ++b) group[b] = m.byte(s + k + b);
        for (uint32_t b = 0; b < 16; ++b) m.set_byte(d + k + b, group[b]);
    }
}

#ifndef BMK_RSP_BASELINE
// The mix in 16-bit lanes, for buffers at multiples of 16 and K other than -32768: then
// K x old + gain x in + 16384 stays within 32 bits, and the pack's saturation is the clamp.
__attribute__((target("avx2"))) inline __m128i load16(const uint8_t* dmem, uint32_t d) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + (d & 0xFF0u)));
    return _mm_or_si128(_mm_slli_epi32(x, 16), _mm_srli_epi32(x, 16));
}
__attribute__((target("avx2"))) inline void store16(uint8_t* dmem, uint32_t d, __m128i v) {
    const __m128i x = _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dmem + (d & 0xFF0u)), x);
}
__attribute__((target("avx2"))) inline __m128i mix16(__m128i old, __m128i in, __m128i k_gain) {
    const __m128i round = _mm_set1_epi32(16384);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(old, in), k_gain);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(old, in), k_gain);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15), _mm_srai_epi32(_mm_add_epi32(hi, round), 15));
}
__attribute__((target("avx2"))) void mix_passes16(Machine& m, uint32_t in, uint32_t out, uint32_t passes,
                                                  int32_t gain, int32_t k) {
    const __m128i k_gain = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(gain) << 16) |
                                                               (static_cast<uint32_t>(k) & 0xFFFFu)));
    __m128i x0 = load16(m.dmem, in);
    __m128i x1 = load16(m.dmem, in + 16);
    for (uint32_t p = 0; p < passes; ++p) {
        const __m128i y0 = mix16(load16(m.dmem, out), x0, k_gain);
        const __m128i y1 = mix16(load16(m.dmem, out + 16), x1, k_gain);
        store16(m.dmem, out, y0);
        in += 32;
        if (p + 1 < passes) {
            x0 = load16(m.dmem, in);
            x1 = load16(m.dmem, in + 16);
        }
        store16(m.dmem, out + 16, y1);
        out += 32;
    }
}
#endif

RSP_LANE_BODY void audio_op_mix(Machine& m) {
    const uint32_t n = m.half(kBufCount);
    if (n == 0) return;
    const int32_t k = m.shalf(kMixOldScale);
    const int32_t gain = static_cast<int16_t>(lo16(m.r[kRegW0]));
    uint32_t in = kAudioBufferArea + hi16(m.r[kRegW1]);
    uint32_t out = kAudioBufferArea + lo16(m.r[kRegW1]);
    const uint32_t passes = (n + 31u) / 32u;
#ifndef BMK_RSP_BASELINE
    if (wide_vectors() && k != -32768 && ((in | out) & 15u) == 0) {
        mix_passes16(m, in, out, passes, gain, k);
        return;
    }
#endif
    const Lanes g = Lanes{} + gain;
    // The input of a pass is read after the first half of the pass before it is stored.
    Lanes x0 = m.load_lanes(in);
    Lanes x1 = m.load_lanes(in + 16);
    for (uint32_t p = 0; p < passes; ++p) {
        const Lanes y0 = mix_sample(m.load_lanes(out), g, x0, k);
        const Lanes y1 = mix_sample(m.load_lanes(out + 16), g, x1, k);
        m.store_lanes(out, y0);
        in += 32;
        if (p + 1 < passes) {
            x0 = m.load_lanes(in);
            x1 = m.load_lanes(in + 16);
        }
        m.store_lanes(out + 16, y1);
        out += 32;
    }
}

#ifndef BMK_RSP_BASELINE
// Groups at multiples of 16 into whole output lines: each host word of the output is a
// left sample over a right one.
__attribute__((target("avx2"))) void interleave16(Machine& m, uint32_t n, uint32_t a, uint32_t b, uint32_t o) {
    for (uint32_t k = 0; k < n; k += 16) {
        const __m128i left = load16(m.dmem, a);
        const __m128i right = load16(m.dmem, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m.dmem + (o & 0xFF0u)), _mm_unpacklo_epi16(right, left));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m.dmem + ((o + 16) & 0xFF0u)), _mm_unpackhi_epi16(right, left));
        a += 16;
        b += 16;
        o += 32;
    }
}
#endif

void audio_op_interleave(Machine& m) {
    const uint32_t n = m.half(kBufCount);
    uint32_t a = kAudioBufferArea + hi16(m.r[kRegW1]);
    uint32_t b = kAudioBufferArea + lo16(m.r[kRegW1]);
    uint32_t o = m.half(kBufOut);
#ifndef BMK_RSP_BASELINE
    if (wide_vectors() && ((a | b | o) & 15u) == 0) {
        interleave16(m, n, a, b, o);
        return;
    }
#endif
    for (uint32_t k = 0; k < n; k += 16) {
        int16_t left[8], right[8];
        m.load_group(a, left);
        m.load_group(b, right);
        int16_t pairs[16];
        for (uint32_t i = 0; i < 8; ++i) {
            pairs[2 * i] = left[i];
            pairs[2 * i + 1] = right[i];
        }
        m.store_samples(o, pairs, 16);
        a += 16;
        b += 16;
        o += 32;
    }
}

// Transfers that end in a DMA return through r31.
bool audio_op_load(Machine& m) {
    const uint32_t n = m.half(kBufCount);
    if (n == 0) return false;
    m.r[kRegReturn] = 0x1240;
    m.dmem_dma_in(m.resolve_segment_address(m.r[kRegW1]), m.half(kBufIn), n);
    return true;
}

bool audio_op_save(Machine& m) {
    const uint32_t n = m.half(kBufCount);
    if (n == 0) return false;
    m.r[kRegReturn] = 0x1280;
    m.dmem_dma_out(m.half(kBufOut), m.resolve_segment_address(m.r[kRegW1]), n);
    return true;
}

bool audio_op_load_table(Machine& m) {
    m.r[kRegReturn] = 0x12BC;
    m.dmem_dma_in(m.resolve_segment_address(m.r[kRegW1]), kCoefTable, lo16(m.r[kRegW0]));
    return true;
}

}  // namespace

int aspMain(uint8_t* rdram, uint32_t) {
    Machine m{rdram, n64os::rsp_dmem(), {}};
    m.r[kRegListAddress] = m.word(kTaskListAddress);
    m.r[kRegListLeft] = m.word(kTaskListSize);
    // An empty (or negative) list has nothing to run.
    if (static_cast<int32_t>(m.r[kRegListLeft]) <= 0) return kExitListDone;
    m.r[kRegContinuation] = 0x10C0;
    Jump j = fetch_block(m);

    for (;;) {
        // A command that ends goes on with the next one; one that started a DMA continues
        // at the return target it set.
        bool more = true;
        auto end_command = [&] { more = next_command(m, j); };
        auto dsp_command = [&](bool started, bool (*body)(Machine&)) {
            if (started) {
                body(m);
                m.r[kRegContinuation] = 0;
            }
            end_command();
        };
        switch (0x1000u + (j.target & 0xFFFu)) {
            case 0x10C0:
                m.set_word(kAudioSegmentTable, 0);
                m.r[kRegCommandPointer] = kAudioCommandBuffer;
                j = command_step(m);
                break;
            case 0x1130:
                m.r[kRegCommandPointer] = kAudioCommandBuffer;
                j = command_step(m);
                break;
            case 0x1178:
                j = {m.r[kRegContinuation], __LINE__};
                break;
            case 0x1118:  // no-op
            case 0x1240:  // after the load DMA
            case 0x1280:  // after the save DMA
            case 0x12BC:  // after the table DMA
                end_command();
                break;
            case 0x11DC:
                audio_op_clear(m);
                end_command();
                break;
            // The transfers return to an end of the command: straight on to the next.
            case 0x1214:
                audio_op_load(m);
                end_command();
                break;
            case 0x1254:
                audio_op_save(m);
                end_command();
                break;
            case 0x1294:
                audio_op_load_table(m);
                end_command();
                break;
            case 0x12D0:
                audio_op_segment(m);
                end_command();
                break;
            case 0x12EC:
                audio_op_set_buffer(m);
                end_command();
                break;
            case 0x1328:
                audio_op_set_volume(m);
                end_command();
                break;
            case 0x138C:
                audio_op_interleave(m);
                end_command();
                break;
            case 0x140C:
                audio_op_move(m);
                end_command();
                break;
            case 0x144C:
                audio_op_set_loop(m);
                end_command();
                break;
            // A DSP command's entry returns to its body after the state DMA, and the body
            // to the end of the command after the final state store: both taken at once.
            case 0x1470:
                dsp_command(audio_op_adpcm_decode(m), adpcm_decode_body);
                break;
            case 0x14FC:
                dsp_command(true, adpcm_decode_body);
                break;
            case 0x170C:
                dsp_command(audio_op_filter(m), pole_filter_body);
                break;
            case 0x1790:
                dsp_command(true, pole_filter_body);
                break;
            case 0x187C:
                dsp_command(audio_op_resample(m), resample_body);
                break;
            case 0x18C8:
                dsp_command(true, resample_body);
                break;
            case 0x1B38:
                dsp_command(audio_op_envelope_mix(m), envelope_mix_body);
                break;
            case 0x1B8C:
                dsp_command(true, envelope_mix_body);
                break;
            case 0x16F8:  // after a DSP command's final state store
            case 0x1868:
            case 0x1B24:
            case 0x1E10:
                m.r[kRegContinuation] = 0;
                end_command();
                break;
            case 0x1E24:
                audio_op_mix(m);
                end_command();
                break;
            default:
                print_unhandled(m, j);
                return kExitUnhandledTarget;
        }
        if (!more) return kExitListDone;
    }
}

}  // namespace bmk::rsp
