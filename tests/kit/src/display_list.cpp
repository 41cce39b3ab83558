#include "testkit/display_list.h"

#include <cstdio>

#include "dedara/rdram.h"

namespace testkit {

std::string gbi_opcode_name(uint8_t op) {
    switch (op) {
        case 0x00: return "G_SPNOOP";
        case 0x01: return "G_MTX";
        case 0x03: return "G_MOVEMEM";
        case 0x04: return "G_VTX";
        case 0x06: return "G_DL";
        case 0xAF: return "G_LOAD_UCODE";
        case 0xB0: return "G_BRANCH_Z";
        case 0xB1: return "G_TRI2";
        case 0xB2: return "G_MODIFYVTX";
        case 0xB3: return "G_RDPHALF_2";
        case 0xB4: return "G_RDPHALF_1";
        case 0xB5: return "G_QUAD";
        case 0xB6: return "G_CLEARGEOMETRYMODE";
        case 0xB7: return "G_SETGEOMETRYMODE";
        case 0xB8: return "G_ENDDL";
        case 0xB9: return "G_SETOTHERMODE_L";
        case 0xBA: return "G_SETOTHERMODE_H";
        case 0xBB: return "G_TEXTURE";
        case 0xBC: return "G_MOVEWORD";
        case 0xBD: return "G_POPMTX";
        case 0xBE: return "G_CULLDL";
        case 0xBF: return "G_TRI1";
        case 0xC0: return "G_NOOP";
        case 0xE4: return "G_TEXRECT";
        case 0xE5: return "G_TEXRECTFLIP";
        case 0xE6: return "G_RDPLOADSYNC";
        case 0xE7: return "G_RDPPIPESYNC";
        case 0xE8: return "G_RDPTILESYNC";
        case 0xE9: return "G_RDPFULLSYNC";
        case 0xEA: return "G_SETKEYGB";
        case 0xEB: return "G_SETKEYR";
        case 0xEC: return "G_SETCONVERT";
        case 0xED: return "G_SETSCISSOR";
        case 0xEE: return "G_SETPRIMDEPTH";
        case 0xEF: return "G_RDPSETOTHERMODE";
        case 0xF0: return "G_LOADTLUT";
        case 0xF2: return "G_SETTILESIZE";
        case 0xF3: return "G_LOADBLOCK";
        case 0xF4: return "G_LOADTILE";
        case 0xF5: return "G_SETTILE";
        case 0xF6: return "G_FILLRECT";
        case 0xF7: return "G_SETFILLCOLOR";
        case 0xF8: return "G_SETFOGCOLOR";
        case 0xF9: return "G_SETBLENDCOLOR";
        case 0xFA: return "G_SETPRIMCOLOR";
        case 0xFB: return "G_SETENVCOLOR";
        case 0xFC: return "G_SETCOMBINE";
        case 0xFD: return "G_SETTIMG";
        case 0xFE: return "G_SETZIMG";
        case 0xFF: return "G_SETCIMG";
        default: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "OP_%02X", op);
            return buf;
        }
    }
}

std::string DlCommand::name() const { return gbi_opcode_name(opcode()); }

namespace {
void decode_into(const uint8_t* rdram, uint32_t address, const DecodeOptions& opt, std::vector<DlCommand>& out,
                 int depth) {
    uint32_t pc = address;
    while (out.size() < opt.max_commands) {
        const uint32_t w0 = dedara::lwu(rdram, static_cast<int32_t>(pc));
        const uint32_t w1 = dedara::lwu(rdram, static_cast<int32_t>(pc + 4));
        out.push_back(DlCommand{pc, w0, w1});
        const uint8_t op = static_cast<uint8_t>(w0 >> 24);
        if (op == kGbiEndDl) return;
        if (op == kGbiDl && opt.follow_calls && (w1 & 0xE0000000u) == 0x80000000u && depth < 10) {
            const bool branch = ((w0 >> 16) & 0xFF) != 0;
            decode_into(rdram, w1, opt, out, depth + 1);
            if (branch) return;
        }
        pc += 8;
    }
}
}  // namespace

std::vector<DlCommand> decode_display_list(const uint8_t* rdram, uint32_t address, DecodeOptions options) {
    std::vector<DlCommand> out;
    decode_into(rdram, address, options, out, 0);
    return out;
}

std::string format_display_list(const std::vector<DlCommand>& commands) {
    std::string s;
    char line[96];
    for (const auto& c : commands) {
        std::snprintf(line, sizeof line, "%08X: %08X %08X %s\n", c.address, c.w0, c.w1, c.name().c_str());
        s += line;
    }
    return s;
}

}  // namespace testkit
