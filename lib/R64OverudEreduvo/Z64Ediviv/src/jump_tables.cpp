#include "Z64Ediviv/jump_tables.h"

#include <algorithm>
#include <cstdio>

namespace Z64Ediviv {

namespace {

constexpr int kGp = 28;
constexpr int kSp = 29;
constexpr int kRa = 31;

bool read_be32(const std::vector<uint8_t>& rom, uint64_t pos, uint32_t& out) {
    if (pos > rom.size() || rom.size() - pos < 4) return false;
    out = (uint32_t{rom[pos]} << 24) | (uint32_t{rom[pos + 1]} << 16) | (uint32_t{rom[pos + 2]} << 8) | rom[pos + 3];
    return true;
}

// The stack slot of `imm16`, or null (with a message) for an offset the tracker refuses.
RegTrack* stack_slot(JumpTableTracker& t, uint16_t imm16, int32_t simm, const char* alignment_message,
                     const char* negative_message) {
    if (imm16 & 3) {
        std::fprintf(stderr, alignment_message, simm);
        return nullptr;
    }
    if (imm16 & 0x8000) {
        std::fprintf(stderr, negative_message, simm);
        return nullptr;
    }
    const std::size_t slot = imm16 / 4;
    if (t.stack.size() <= slot) t.stack.resize(slot + 1);
    return &t.stack[slot];
}

}  // namespace

bool track_instruction(const Instruction& in, std::vector<JumpTableInfo>& tables, JumpTableTracker& t) {
    RegTrack* reg = t.regs;
    const int rs = in.rs(), rt = in.rt(), rd = in.rd();
    const uint16_t imm16 = in.imm16();
    const int32_t simm = in.simm16();
    switch (in.id) {
        case InstrId::addiu:
            reg[rt] = reg[rs];
            if (reg[rt].valid_offset) {
                reg[rt] = RegTrack{};
            } else {
                reg[rt].offset = simm;
                reg[rt].valid_offset = true;
            }
            return true;
        case InstrId::lui:
            reg[rt] = RegTrack{};
            reg[rt].upper = uint32_t{imm16} << 16;
            reg[rt].valid_upper = true;
            return true;
        case InstrId::addu: {
            int source, addend;
            if (reg[rs].valid_got != reg[rt].valid_got) {
                source = reg[rs].valid_got ? rs : rt;
            } else if ((rs == kGp || rt == kGp) && reg[rs].valid_got_loaded != reg[rt].valid_got_loaded) {
                reg[rd] = rs != kGp ? reg[rs] : reg[rt];
                return true;
            } else if (reg[rs].valid_upper == reg[rt].valid_upper) {
                if (rs == 0) {
                    reg[rd] = reg[rt];
                } else if (rt == 0) {
                    reg[rd] = reg[rs];
                } else {
                    reg[rd] = RegTrack{};
                }
                return true;
            } else {
                source = reg[rs].valid_upper ? rs : rt;
            }
            addend = source == rs ? rt : rs;
            const RegTrack copy = reg[source];
            reg[rd] = copy;
            reg[rd].add_address = in.vram;
            reg[rd].addend_register = static_cast<uint8_t>(addend);
            reg[rd].valid_addend = true;
            return true;
        }
        case InstrId::or_:
        case InstrId::daddu:
            if (rs == 0) {
                reg[rd] = reg[rt];
            } else if (rt == 0) {
                reg[rd] = reg[rs];
            } else {
                reg[rd] = RegTrack{};
            }
            return true;
        case InstrId::lw: {
            if (rs == kSp) {
                RegTrack* slot = stack_slot(t, imm16, simm, "Invalid alignment on offset for lw from stack: %d\n",
                                            "Negative offset for lw from stack: %d\n");
                if (!slot) return false;
                reg[rt] = *slot;
                return true;
            }
            const RegTrack base = reg[rs];
            if (base.valid_upper && base.valid_addend) {
                uint32_t table;
                if (imm16 == 0) {
                    table = base.upper + static_cast<uint32_t>(base.offset);
                } else if (base.valid_offset) {
                    reg[rt] = RegTrack{};
                    return true;
                } else {
                    table = base.upper + static_cast<uint32_t>(simm);
                }
                reg[rt] = RegTrack{};
                reg[rt].entry_load_address = in.vram;
                reg[rt].entry_add_address = base.add_address;
                reg[rt].entry_addend_register = base.addend_register;
                reg[rt].table_address = table;
                reg[rt].valid_loaded = true;
            } else if (base.valid_got && base.valid_addend) {
                reg[rt] = RegTrack{};
                reg[rt].entry_load_address = in.vram;
                reg[rt].table_address = imm16;
                reg[rt].entry_addend_register = base.addend_register;
                reg[rt].entry_add_address = base.add_address;
                reg[rt].got_offset = base.got_offset;
                reg[rt].valid_got_loaded = true;
            } else {
                reg[rt] = RegTrack{};
                if (t.position_independent && rs == kGp) {
                    reg[rt].valid_got = true;
                    reg[rt].got_offset = imm16;
                }
            }
            return true;
        }
        case InstrId::sw:
            if (rs == kSp) {
                RegTrack* slot = stack_slot(t, imm16, simm, "Invalid alignment on offset for sw to stack: %d\n",
                                            "Negative offset for sw to stack: %d\n");
                if (!slot) return false;
                *slot = reg[rt];
            }
            return true;
        case InstrId::jr:
            if (rs != kRa) {
                const RegTrack& r = reg[rs];
                if (r.valid_loaded || r.valid_got_loaded) {
                    JumpTableInfo info;
                    info.table_address = r.table_address;
                    info.addend_register = r.entry_addend_register;
                    info.load_address = r.entry_load_address;
                    info.add_address = r.entry_add_address;
                    info.jump_address = in.vram;
                    if (!r.valid_loaded) {
                        info.got_offset = r.got_offset;
                        info.got = true;
                    }
                    tables.push_back(std::move(info));
                }
            }
            return true;
        default:
            if (in.writes_rd()) reg[rd] = RegTrack{};
            if (in.writes_rt()) reg[rt] = RegTrack{};
            return true;
    }
}

bool find_jump_tables(const DedarailerContext& context, const dedara::mods::ContextFunction& function,
                      const std::vector<Instruction>& instructions, std::vector<JumpTableInfo>& tables) {
    JumpTableTracker tracker;
    const dedara::mods::ContextSection* section =
        function.section_index < context.sections.size() ? &context.sections[function.section_index] : nullptr;
    tracker.position_independent = section && section->gp_ram_addr.has_value();
    const uint32_t gp = tracker.position_independent ? *section->gp_ram_addr : 0;
    for (const Instruction& in : instructions) {
        if (!track_instruction(in, tables, tracker)) return false;
    }

    const uint32_t section_vram = section ? section->ram_addr : 0;
    if (tracker.position_independent) {
        for (JumpTableInfo& table : tables) {
            if (!table.got) continue;
            const uint64_t pos = uint64_t{function.rom} + static_cast<uint32_t>(gp + table.got_offset - function.vram);
            uint32_t word;
            if (!read_be32(context.rom, pos, word)) {
                std::printf("GOT entry of the jump table for instruction at 0x%08X lies outside the code image\n",
                            table.jump_address);
                return false;
            }
            table.table_address = table.table_address + word + section_vram;
        }
    }

    std::sort(tables.begin(), tables.end(),
              [](const JumpTableInfo& a, const JumpTableInfo& b) { return a.table_address < b.table_address; });

    const uint64_t func_start = function.vram;
    const uint64_t func_end = func_start + 4 * uint64_t{function.words.size()};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        JumpTableInfo& table = tables[i];
        const uint64_t end = i + 1 < tables.size() ? tables[i + 1].table_address : 0xFFFFFFFFull;
        table.rom_offset = table.table_address + function.rom - function.vram;
        table.section_index = function.section_index;
        const bool add_gp = tracker.position_independent && table.got;
        for (uint64_t address = table.table_address; address < end; address += 4) {
            uint32_t value;
            if (!read_be32(context.rom, uint64_t{table.rom_offset} + (address - table.table_address), value)) break;
            if (add_gp) value += gp;
            if (value < func_start || value >= func_end) break;
            table.entries.push_back(value);
        }
        if (table.entries.empty()) {
            std::printf("Failed to determine size of jump table at 0x%08X for instruction at 0x%08X\n",
                        table.table_address, table.jump_address);
            return false;
        }
    }
    return true;
}

}  // namespace Z64Ediviv
