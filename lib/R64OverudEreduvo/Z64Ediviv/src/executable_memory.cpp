// Executable blocks: fresh pages written while read-write, then read+execute (never both),
// with the unwind information of their frames in read-only pages behind the code,
// registered with the GCC unwinder (__register_frame) and with libunwind's list of
// dynamic code (whichever of the two raises the process's exceptions finds the frames).
#include <libunwind.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "executable_memory.h"

extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

namespace Z64Ediviv::kit {

namespace {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t round_up(std::size_t v, std::size_t to) { return (v + to - 1) / to * to; }

void put32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void push32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void pad_record(std::vector<uint8_t>& v, std::size_t record_start) {
    while ((v.size() - record_start) % 8) v.push_back(0);  // DW_CFA_nop
    put32(v, record_start, static_cast<uint32_t>(v.size() - record_start - 4));
}

constexpr uint8_t kPcRelSdata4 = 0x1B;  // DW_EH_PE_pcrel | DW_EH_PE_sdata4

// .eh_frame contents for code at offset 0 of the mapping with the section placed at
// `eh_offset`: one CIE (the state at a call's entry: CFA = rsp + 8, return address at
// CFA - 8), one FDE per frame, a zero terminator. `fde_offsets` receives each FDE's
// position in the mapping.
std::vector<uint8_t> build_eh_frame(const std::vector<FrameRange>& frames, std::size_t eh_offset,
                                    std::vector<std::size_t>& fde_offsets) {
    std::vector<uint8_t> v;
    const std::size_t cie = v.size();
    push32(v, 0);  // length, set by pad_record
    push32(v, 0);  // CIE id
    v.insert(v.end(), {1, 'z', 'R', 0});
    v.push_back(1);     // code alignment
    v.push_back(0x78);  // data alignment -8
    v.push_back(16);    // return address column
    v.push_back(1);     // augmentation data length
    v.push_back(kPcRelSdata4);
    v.insert(v.end(), {0x0C, 7, 8});  // DW_CFA_def_cfa rsp, 8
    v.insert(v.end(), {0x90, 1});     // DW_CFA_offset ra, cfa - 8
    pad_record(v, cie);
    for (const FrameRange& f : frames) {
        const std::size_t fde = v.size();
        fde_offsets.push_back(eh_offset + fde);
        push32(v, 0);
        push32(v, static_cast<uint32_t>(v.size() - cie));  // back to the CIE
        const std::size_t field = eh_offset + v.size();
        push32(v, static_cast<uint32_t>(static_cast<int64_t>(f.begin) - static_cast<int64_t>(field)));
        push32(v, static_cast<uint32_t>(f.end - f.begin));
        v.push_back(0);  // augmentation data length
        v.insert(v.end(), f.program->begin(), f.program->end());
        pad_record(v, fde);
    }
    push32(v, 0);
    return v;
}

}  // namespace

struct ExecutableBlock::Unwind {
    uint8_t* eh_frame = nullptr;
    unw_dyn_info_t info{};
};

ExecutableBlock::ExecutableBlock() = default;

ExecutableBlock::~ExecutableBlock() {
    if (unwind_) {
        _U_dyn_cancel(&unwind_->info);
        __deregister_frame(unwind_->eh_frame);
    }
    if (base_) munmap(base_, mapping_size_);
}

uint8_t* BlockAccess::map(ExecutableBlock& block, std::size_t code_size, const std::vector<FrameRange>& frames,
                          const std::function<bool(uint8_t*)>& fill) {
    const std::size_t page = page_size();
    const std::size_t code_pages = round_up(code_size, page);
    std::vector<std::size_t> fde_offsets;
    const std::vector<uint8_t> eh = build_eh_frame(frames, code_pages, fde_offsets);
    // The search table of libunwind: {start, FDE} pairs relative to the mapping, by start.
    const std::size_t table_offset = code_pages + round_up(eh.size(), 8);
    const std::size_t total = table_offset + 8 * frames.size();
    const std::size_t mapping = round_up(total, page);

    void* p = mmap(nullptr, mapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(p);
    if (!fill(base)) {
        munmap(base, mapping);
        return nullptr;
    }
    std::memcpy(base + code_pages, eh.data(), eh.size());
    auto* table = reinterpret_cast<int32_t*>(base + table_offset);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        table[2 * i] = static_cast<int32_t>(frames[i].begin);
        table[2 * i + 1] = static_cast<int32_t>(fde_offsets[i]);
    }
    if (mprotect(base, code_pages, PROT_READ | PROT_EXEC) != 0 ||
        (mapping > code_pages && mprotect(base + code_pages, mapping - code_pages, PROT_READ) != 0)) {
        munmap(base, mapping);
        return nullptr;
    }
    block.base_ = base;
    block.code_size_ = code_size;
    block.mapping_size_ = mapping;
    if (!frames.empty()) {
        block.unwind_ = std::make_unique<ExecutableBlock::Unwind>();
        ExecutableBlock::Unwind& u = *block.unwind_;
        u.eh_frame = base + code_pages;
        u.info.start_ip = reinterpret_cast<unw_word_t>(base);
        u.info.end_ip = reinterpret_cast<unw_word_t>(base + code_size);
        u.info.format = UNW_INFO_FORMAT_REMOTE_TABLE;
        u.info.u.rti.name_ptr = 0;
        u.info.u.rti.segbase = reinterpret_cast<unw_word_t>(base);
        u.info.u.rti.table_len = frames.size();  // in words: one 8-byte entry each
        u.info.u.rti.table_data = reinterpret_cast<unw_word_t>(table);
        __register_frame(u.eh_frame);
        _U_dyn_register(&u.info);
    }
    return base;
}

bool set_jump_address(uintptr_t patch_address, const void* target, intptr_t executable_offset) {
    const uintptr_t writable = patch_address - static_cast<uintptr_t>(executable_offset);
    const std::size_t page = page_size();
    const uintptr_t first = writable / page * page;
    const std::size_t length = round_up(writable + 8 - first, page);
    void* pages = reinterpret_cast<void*>(first);
    if (mprotect(pages, length, PROT_READ | PROT_WRITE) != 0) return false;
    const uint64_t value = reinterpret_cast<uint64_t>(target);
    std::memcpy(reinterpret_cast<void*>(writable), &value, sizeof(value));
    return mprotect(pages, length, PROT_READ | PROT_EXEC) == 0;
}

}  // namespace Z64Ediviv::kit
