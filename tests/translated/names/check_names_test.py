#!/usr/bin/env python3
"""The name and call-site checker on small made-up trees: a clean one passes, each
kind of fault is reported."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import check_names  # noqa: E402

CLEAN = {
    "translated/include/area/ram.h": """
namespace a {
inline constexpr uint32_t kWorkArea = 0x80100000u;      // `work_area`
inline constexpr uint32_t kBufferEnd = 0x80100000u;     // a bound, not a name of 0x80100000
inline constexpr uint32_t kFieldOffset = 0x10u;         // not an address
inline constexpr uint32_t kRoutineA = 0x80001000u;
}
namespace b {
using a::kWorkArea;  // imported, not defined again
}
""",
    "translated/area/routines.cpp": """
void routine_a(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001000, 0x80001002, 0x80001010, 0x8000100A);
    DEDARA_CALL_VRAM(0x80001002, 0x80002000);
    // DEDARA_CALL_VRAM(0x80001099, 0x80002000) in a comment is not a call
    DEDARA_CALL_INDIRECT(0x80001010, ctx->t9);
    DEDARA_CALL(0x8000100A, 0x80002000, routine_b);
}
static void shared_body(uint8_t* rdram, DedaraContext* ctx, uint32_t own, int start) {
    static constexpr uint32_t kEntrySites[] = {0x80002000, 0x80002002, 0, 0x80002040, 0x80002002, 0};
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80002002);
    DEDARA_CALL_VRAM(0x80002002, 0x80001000);
}
void routine_b(uint8_t* rdram, DedaraContext* ctx) { shared_body(rdram, ctx, 0x80002000, 0); }
void routine_b_loop_80002040(uint8_t* rdram, DedaraContext* ctx) { shared_body(rdram, ctx, 0x80002040, 1); }
DEDARA_REGISTER(kSectionResident, 0x80001000, dedara::kSizeToNext, routine_a);
DEDARA_REGISTER(kSectionResident, 0x80002000, dedara::kSizeToNext, routine_b);
DEDARA_REGISTER(kSectionResident, 0x80002040, dedara::kSizeToNext, routine_b_loop_80002040);
DEDARA_REGISTER(kSectionBoot, 0x80003000, 0, dedara::mesg_recv_dedara);
""",
    "rsp/names.h": "inline constexpr uint32_t kMesgRecv = 0x80003000u;\n",
}


def run(files, settled="", **options):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        sources = check_names.collect_sources(root, check_names.DEFAULT_DIRS)
        field_sources = check_names.collect_sources(root, check_names.FIELD_NAME_DIRS)
        return check_names.Checker(sources, check_names.parse_settled_names(settled), field_sources,
                                   **options).run()


# A settled-names table in the shape of the shared one.
SETTLED = """
## Game RAM
| address | name | other names that convert |
|---|---|---|
| 0x80100000 | `work_area` (byte) | `scratch_area`, kScratchWord |
| 0x80100010, 0x80100011 | `owner_byte` and its change mark (the names `other_part` gives) | kOwnerGuess |
| 0x80100020-0x80100022 | `first_flag`, `first_slot` and the third name where those bytes are written | `sink_mode`, `sink_slot`, `sink_countdown` |

## Routines
| address | name | other names that convert |
|---|---|---|
| 0x80001000 | `routine_a` | `routine_first` |
| the speed routines | `speed_words_halve` | `speed_halve` |
"""


def with_file(rel, text):
    files = dict(CLEAN)
    files[rel] = files.get(rel, "") + text
    return files


class CheckNamesTest(unittest.TestCase):
    def assertFault(self, files, *words):
        faults = run(files)
        self.assertTrue(any(all(w in f for w in words) for f in faults), f"no fault with {words}: {faults}")

    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), [])

    def test_names(self):
        cases = [
            ("address with a second name, in rsp/", "rsp/more.h",
             "inline constexpr uint32_t kSceneBuffer = 0x80100000u;\n", ("0x80100000 has 2 names",)),
            ("routine address with a constant of another name", "translated/x.h",
             "inline constexpr uint32_t kOsMapTlb = 0x80001000u;\n", ("0x80001000 has 2 names", "kOsMapTlb")),
            ("name with two addresses", "translated/x.h",
             "namespace z { inline constexpr uint32_t kRoutineA = 0x80001004u; }\n", ("routinea has 2 addresses",)),
            ("constant defined twice", "translated/x.h",
             "namespace z { inline constexpr uint32_t kWorkArea = 0x80100000u; }\n", ("kWorkArea is defined again",)),
            ("name inside the spare object record", "translated/x.h",
             "inline constexpr uint32_t kStrayWord = 0x801D5DBCu;\n", ("kStrayWord", "inside kObjectSpareRecord")),
        ]
        for name, rel, text, words in cases:
            with self.subTest(name):
                self.assertFault(with_file(rel, text), *words)

    def test_a_record_field_named_after_its_offset(self):
        named = [
            ("decimal", "translated/fight/x.cpp", "constexpr uint32_t kObjFlags149 = 149u;\n", "kObjFlags149"),
            ("hex without its prefix", "translated/fight/x.cpp", "constexpr uint32_t kExtByte54 = 84u;\n", "kExtByte54"),
            ("hex letters only", "translated/fight/x.cpp", "constexpr uint32_t kObjHalfDA = 218u;\n", "kObjHalfDA"),
            ("below the fighter's object", "translated/fight/x.cpp", "constexpr uint32_t kExt33 = 479u;\n", "kExt33"),
            ("negative from the object", "translated/ai/x.cpp", "constexpr int32_t kExtHalf90 = -512 + 90;\n",
             "kExtHalf90"),
            ("second of a test's declarators", "tests/fight/x_test.cpp",
             "constexpr uint32_t kExtLatch = 32, kExtByte42 = 42;\n", "kExtByte42"),
            ("a record of the opponent", "bench/x.cpp", "constexpr uint32_t kRecWord20 = 20u;\n", "kRecWord20"),
        ]
        for case, rel, text, name in named:
            with self.subTest(case):
                faults = [f for f in run(with_file(rel, text)) if "named after its offset" in f]
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(name, faults[0])
        # Digits that are no offset, and names of other kinds, are left alone.
        plain = ("constexpr uint32_t kObjRefState2 = 136u, kObjOp2Copy = 126u, kExtCountdown90 = 91u;\n"
                 "constexpr uint32_t kRecord199Flag = 4u, kRecord10 = 10u, kSlot2 = 2u;\n")
        self.assertEqual(run(with_file("translated/fight/x.cpp", plain)), [])

    def test_a_second_name_of_a_record_field(self):
        header = ("translated/include/translated/fight/fight_ram.h",
                  "inline constexpr uint32_t kObjFlags = 44u, kExtBusy = 14u;\n"
                  "inline constexpr uint32_t kObjHealth = 84u;  // fighters\n"
                  "inline constexpr uint32_t kObjOwner = 84u;   // spawned objects\n")
        second = [
            ("fight object", "translated/fight/x.cpp",
             "constexpr uint32_t kObjMoveFlags = 44u;\nint f(int o) { return o + kObjMoveFlags; }\n", "kObjMoveFlags"),
            ("projectile, as a header's own name", "translated/fight/p.h",
             "inline constexpr uint32_t kPrFlags = 0x2Cu;\n", "kPrFlags"),
            ("player record, in a test", "tests/fight/x_test.cpp",
             "constexpr uint32_t kExtLatch = 32, kExtHeld = 14;\nint g(int e) { return kExtHeld + e; }\n", "kExtHeld"),
        ]
        # Used from another source: tests/fight/p_test.cpp adds kPrFlags to an address.
        user = ("tests/fight/p_test.cpp", "int h(int o) { return o + projectile::kPrFlags; }\n")
        for case, rel, text, name in second:
            with self.subTest(case):
                files = with_file(*header)
                files = dict(files, **{rel: text, user[0]: user[1]})
                faults = [f for f in run(files, record_fields=True) if "import that name" in f]
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(name, faults[0])
                self.assertIn("kObjFlags" if "Obj" in name or "Pr" in name else "kExtBusy", faults[0])
                # The check is on by default, and off only when asked.
                self.assertEqual([f for f in run(files) if "import that name" in f], faults)
                self.assertEqual([f for f in run(files, record_fields=False) if "import that name" in f], [])
        # In a test, other meanings the header gives an offset, another record's offset, a mask
        # with the value of an offset, and the header's own name imported are left alone.
        plain = ("constexpr uint32_t kObjDrawPosition = 84u, kExtFlags = 44u, kObjHoldBit = 44u;\n"
                 "using fight_ram::kObjFlags;\n"
                 "int k(int o) { return (o + kObjFlags + kObjDrawPosition + kExtFlags) & kObjHoldBit; }\n")
        files = dict(with_file(*header), **{"tests/fight/y_test.cpp": plain})
        self.assertEqual(run(files, record_fields=True), [])
        # The program declares every field in the header: a field the header lacks, or an offset it
        # names once per kind of object, declared in a source is reported there; the mask is not.
        outside = [
            ("added to an address", "translated/fight/y.cpp", plain, ["kObjDrawPosition", "kExtFlags"]),
            ("handed to the object accessor", "translated/sprites/kinds.h",
             "inline constexpr uint32_t kObjSide = 84, kObjLevels = 3;\n"
             "int s(const uint8_t* r, const Ctx* c) { return obj_field8(r, c, kObjSide) % kObjLevels; }\n", ["kObjSide"]),
        ]
        for case, rel, text, names in outside:
            with self.subTest(case):
                faults = run(dict(with_file(*header), **{rel: text}), record_fields=True)
                self.assertEqual(sorted(f.split(": ")[1].split(" = ")[0] for f in faults), sorted(names), faults)
                self.assertTrue(all("declared outside fight_ram.h" in f and f.startswith(rel) for f in faults), faults)
        # A test's literal copy under the header's name stands; the program's does not.
        copy = "constexpr uint32_t kObjFlags = 44u;\nint c(int o) { return o + kObjFlags; }\n"
        self.assertEqual(run(dict(with_file(*header), **{"tests/fight/c_test.cpp": copy}), record_fields=True), [])
        self.assertEqual(len(run(dict(with_file(*header), **{"translated/fight/c.cpp": copy}), record_fields=True)), 1)

    def test_a_record_field_reached_by_a_literal_offset(self):
        reached = [
            ("from the frame pointer", "v = rd8(rdram, fp + 243);", "fp + 243"),
            ("from the context's frame pointer, in hex", "wr8(rdram, u32(ctx->fp) + 0xA5, 0);", "u32(ctx->fp) + 0xA5"),
            ("from an object", "wr16(rdram, opponent + 214u, g);", "opponent + 214"),
            ("from the opponent's player record", "wr8(rdram, ext_of(opponent_of(o)) + 20, 0);", "ext_of(opponent_of(o)) + 20"),
            ("from a player record", "wr8(rdram, x + 162, s);", "x + 162"),
            ("below the object", "b = rd16(rdram, fp - 498);", "fp - 498"),
        ]
        for case, line, where in reached:
            with self.subTest(case):
                faults = [f for f in run(with_file("translated/fight/z.cpp", f"void z() {{ {line} }}\n")) if "literal offset" in f]
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(f"translated/fight/z.cpp:", faults[0])
                self.assertIn(where, faults[0])
        # A named field, a table row at a literal offset, a comment, and a test's own access are left alone.
        plain = ("void z() { rd8(rdram, fp + kObjFlags); rd8(rdram, row + 3); rd8(rdram, proto + 4); }\n"
                 "// rd8(rdram, fp + 243) in a comment\n")
        self.assertEqual([f for f in run(with_file("translated/fight/z.cpp", plain)) if "literal offset" in f], [])
        self.assertEqual([f for f in run(with_file("tests/fight/z_test.cpp", "int t() { return rd8(rdram, fp + 243); }\n"))
                          if "literal offset" in f], [])

    def test_a_constant_defined_as_another_names_its_address_again(self):
        cases = [
            ("plain", "inline constexpr uint32_t kSecondName = kWorkArea;\n"),
            ("qualified", "namespace z { constexpr uint32_t kSecondName = a::kWorkArea; }\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                faults = run(with_file("translated/other/x.cpp", text))
                self.assertTrue(any("kSecondName is defined as kWorkArea" in f and "0x80100000" in f for f in faults),
                                faults)
                self.assertTrue(any("0x80100000 has 2 names" in f for f in faults), faults)
        # A field offset or a count may be given another constant's value; only addresses count.
        self.assertEqual(run(with_file("translated/other/x.cpp", "constexpr uint32_t kStride = kFieldOffset;\n")), [])

    def test_the_program_is_scanned_as_the_translated_routines_are(self):
        self.assertFault(with_file("src/hooks/cheat.cpp", "void f(uint8_t* r) { write(r, 0x80100000u, 1); }\n"),
                         "src/hooks/cheat.cpp:1", "0x80100000", "kWorkArea")
        self.assertFault(with_file("src/hooks/cheat.cpp", "constexpr uint32_t kCheatFlag = 0x80100000u;\n"),
                         "0x80100000 has 2 names")
        self.assertEqual(run(with_file("src/hooks/cheat.cpp", "void f(uint8_t* r) { write(r, 0x80100004u, 1); }\n")),
                         [])

    def test_the_spare_record_keeps_its_own_name_and_bound(self):
        text = ("inline constexpr uint32_t kObjectSpareRecord = 0x801D5CC0u;\n"
                "inline constexpr uint32_t kObjectSpareRecordEnd = 0x801D5DC0u;\n"
                "inline constexpr uint32_t kLastObjectSlot = 0x801D5BC0u;\n")
        self.assertEqual(run(with_file("translated/x.h", text)), [])

    def test_call_sites(self):
        def routine(body, own="0x80005000"):
            return (f"void r(uint8_t* rdram, DedaraContext* ctx) {{\n{body}\n}}\n"
                    f"DEDARA_REGISTER(kSectionResident, {own}, dedara::kSizeToNext, r);\n")

        cases = [
            ("listed but unused", routine("DEDARA_PROLOGUE(0x80005000, 0x80005002);"), ("never used",)),
            ("used but unlisted",
             routine("DEDARA_PROLOGUE(0x80005000);\nDEDARA_CALL_VRAM(0x80005002, 0x80001000);"),
             ("not listed",)),
            ("synthetic ids out of source order",
             routine("DEDARA_PROLOGUE(0x80005000, 0x8000500A, 0x80005002);\n"
                     "DEDARA_CALL_VRAM(0x8000500A, 0x80001000);\nDEDARA_CALL_VRAM(0x80005002, 0x80001000);"),
             ("want 0x80005002",)),
            ("instruction address outside the routine",
             routine("DEDARA_PROLOGUE(0x80005000, 0x80001004);\nDEDARA_CALL_VRAM(0x80001004, 0x80001000);"),
             ("outside the routine",)),
            ("odd id", routine("DEDARA_PROLOGUE(0x80005000, 0x80005003);\nDEDARA_CALL_VRAM(0x80005003, 0x80001000);"),
             ("neither",)),
            ("no prologue", routine("ctx->v0 = 0;"), ("has no DEDARA_PROLOGUE",)),
            ("prologue of another address", routine("DEDARA_PROLOGUE(0x80005008);"), ("prologue names 0x80005008",)),
            ("call outside a routine", "static void helper(DedaraContext* ctx) { DEDARA_CALL_VRAM(0x80005002, 1); }\n",
             ("outside a translated routine",)),
        ]
        for name, text, words in cases:
            with self.subTest(name):
                self.assertFault(with_file("translated/area/more.cpp", text), *words)

    def test_a_body_of_several_entries_names_each_entrys_sites(self):
        plain = CLEAN["translated/area/routines.cpp"].replace(
            "    static constexpr uint32_t kEntrySites[] = {0x80002000, 0x80002002, 0, 0x80002040, 0x80002002, 0};\n"
            "    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80002002);", "    DEDARA_PROLOGUE(own, 0x80002002);")
        self.assertNotEqual(plain, CLEAN["translated/area/routines.cpp"])
        self.assertFault(dict(CLEAN, **{"translated/area/routines.cpp": plain}), "shared_body",
                         "DEDARA_PROLOGUE_SHARED")
        # The shared form's table is no call site.
        lost = CLEAN["translated/area/routines.cpp"].replace("kEntrySites, 0x80002002);", "kEntrySites);")
        self.assertFault(dict(CLEAN, **{"translated/area/routines.cpp": lost}), "0x80002002 is not listed")

    def test_instruction_sites_of_a_body_span_all_its_entries(self):
        def body(site):
            return (f"static void body(uint8_t* rdram, DedaraContext* ctx, uint32_t own, int start) {{\n"
                    f"    static constexpr uint32_t kSites[] = {{0x80006000, {site}, 0, 0x80006040, {site}, 0}};\n"
                    f"    DEDARA_PROLOGUE_SHARED(own, kSites, {site});\n    DEDARA_CALL_VRAM({site}, 0x80001000);\n}}\n"
                    "void s(uint8_t* rdram, DedaraContext* ctx) { body(rdram, ctx, 0x80006000, 0); }\n"
                    "void s_case_80006040(uint8_t* rdram, DedaraContext* ctx) { body(rdram, ctx, 0x80006040, 1); }\n"
                    "void t(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80006100);\n}\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80006000, dedara::kSizeToNext, s);\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80006040, dedara::kSizeToNext, s_case_80006040);\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80006100, dedara::kSizeToNext, t);\n")

        self.assertEqual(run(with_file("translated/area/more.cpp", body("0x80006080"))), [])
        # A call at the routine's first instruction, and a fall-through into the next routine.
        self.assertEqual(run(with_file("translated/area/more.cpp", body("0x80006000"))), [])
        self.assertEqual(run(with_file("translated/area/more.cpp", body("0x80006100"))), [])
        self.assertFault(with_file("translated/area/more.cpp", body("0x80006104")), "outside the routine")

    def test_an_entry_registered_to_its_routines_end_reaches_that_far(self):
        def text(site, size="0x80006100u - 0x80006000u"):
            return ("void s(uint8_t* rdram, DedaraContext* ctx) {\n"
                    f"    DEDARA_PROLOGUE(0x80006000, {site});\n    DEDARA_CALL_VRAM({site}, 0x80001000);\n}}\n"
                    "void s_case(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80006040);\n}\n"
                    "void t(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80006200);\n}\n"
                    f"DEDARA_REGISTER(kSectionResident, 0x80006000, {size}, s);\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80006040, 0x80006100u - 0x80006040u, s_case);\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80006200, dedara::kSizeToNext, t);\n")

        self.assertEqual(run(with_file("translated/area/more.cpp", text("0x800060C4"))), [])
        self.assertEqual(run(with_file("translated/area/more.cpp", text("0x80006100"))), [])
        self.assertFault(with_file("translated/area/more.cpp", text("0x80006104")), "outside the routine")
        # Without its size the entry ends where the next one begins.
        self.assertFault(with_file("translated/area/more.cpp", text("0x800060C4", "dedara::kSizeToNext")),
                         "outside the routine")
        self.assertEqual(run(with_file("translated/area/more.cpp", text("0x80006020", "0x100"))), [])

    def test_an_overlay_of_another_section_does_not_end_a_routine(self):
        text = ("void u(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80007000, 0x80007080);\n"
                "    DEDARA_CALL_VRAM(0x80007080, 0x80001000);\n}\n"
                "void v(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80007040);\n}\n"
                "DEDARA_REGISTER(kSectionFight, 0x80007000, dedara::kSizeToNext, u);\n"
                "DEDARA_REGISTER(kSectionFrontEnd, 0x80007040, dedara::kSizeToNext, v);\n")
        self.assertEqual(run(with_file("translated/area/more.cpp", text)), [])
        same = text.replace("kSectionFrontEnd", "kSectionFight")
        self.assertFault(with_file("translated/area/more.cpp", same), "outside the routine")

    def test_overlays_of_two_sections_may_share_a_routine_address(self):
        text = ("void u(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80007000);\n}\n"
                "void v(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80007000);\n}\n"
                "DEDARA_REGISTER(kSectionFight, 0x80007000, dedara::kSizeToNext, u);\n"
                "DEDARA_REGISTER(kSectionFrontEnd, 0x80007000, dedara::kSizeToNext, v);\n")
        self.assertEqual(run(with_file("translated/area/more.cpp", text)), [])
        self.assertFault(with_file("translated/area/more.cpp", text.replace("kSectionFrontEnd", "kSectionFight")),
                         "0x80007000 has 2 names")
        named = text + "inline constexpr uint32_t kThirdName = 0x80007000u;\n"
        self.assertFault(with_file("translated/area/more.cpp", named), "0x80007000 has 3 names")
        # A constant that bears one of the routines' names names that routine.
        callee = text + "inline constexpr uint32_t kV = 0x80007000u;\n"
        self.assertEqual(run(with_file("translated/area/more.cpp", callee)), [])

    def test_a_constant_of_one_overlay_may_share_a_routine_address_of_another(self):
        fight = {
            "translated/fight/step.cpp":
                "void w(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80008000);\n}\n"
                "DEDARA_REGISTER(kSectionFight, 0x80008000, dedara::kSizeToNext, w);\n",
            "translated/include/translated/fight/fight_ram.h":
                "inline constexpr uint32_t kLeastGap = 0x80008400u;  // data of the fight's overlay\n",
        }
        menu = ("void x(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80008400);\n}\n"
                "DEDARA_REGISTER(kSectionFrontEnd, 0x80008400, dedara::kSizeToNext, x);\n")
        files = dict(CLEAN, **fight)
        self.assertEqual(run(dict(files, **{"translated/frontend/menu.cpp": menu})), [])
        # The same section, an area of routines in two sections, and an area without
        # routines give the constant no other section than the routine's.
        same = menu.replace("kSectionFrontEnd", "kSectionFight")
        self.assertFault(dict(files, **{"translated/frontend/menu.cpp": same}), "0x80008400 has 2 names")
        mixed = dict(files, **{"translated/frontend/menu.cpp": menu, "translated/fight/more.cpp":
                               "void y(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80009000);\n}\n"
                               "DEDARA_REGISTER(kSectionResident, 0x80009000, dedara::kSizeToNext, y);\n"})
        self.assertFault(mixed, "0x80008400 has 2 names")
        loose = {"translated/frontend/menu.cpp": menu,
                 "translated/include/translated/tables/ram.h": fight["translated/include/translated/fight/fight_ram.h"]}
        self.assertFault(dict(CLEAN, **loose), "0x80008400 has 2 names")

    def test_a_declaration_of_several_constants_is_read_whole(self):
        text = "constexpr uint32_t kFieldA = 0x4u, kSecondName = 0x80100000u;\n"
        self.assertFault(with_file("translated/area/local.cpp", text), "0x80100000 has 2 names", "kSecondName")

    def test_settled_names(self):
        self.assertEqual(run(CLEAN, SETTLED), [])
        faults = [
            ("a converted name at its address", "inline constexpr uint32_t kScratchArea = 0x80100000u;\n",
             ("kScratchArea names 0x80100000", "work_area")),
            ("another name at a settled address, in a source file", "constexpr uint32_t kWorkWord = 0x80100000u;\n",
             ("kWorkWord names 0x80100000", "work_area")),
            ("a bound is no name, but a converted name stays converted",
             "inline constexpr uint32_t kScratchWord = 0x80100000u;\n", ("kScratchWord",)),
            ("the first address of a pair", "inline constexpr uint32_t kOwnerGuess = 0x80100010u;\n",
             ("kOwnerGuess names 0x80100010",)),
            ("the first bytes of a range", "inline constexpr uint32_t kSinkSlot = 0x80100021u;\n",
             ("kSinkSlot names 0x80100021", "first_slot")),
            ("a converted routine name", "void routine_first(uint8_t* rdram, DedaraContext* ctx) {\n"
             "    DEDARA_PROLOGUE(0x80001000);\n}\n"
             "DEDARA_REGISTER(kSectionFight, 0x80001000, dedara::kSizeToNext, routine_first);\n",
             ("routine_first names 0x80001000",)),
            ("a converted name of a row without an address", "inline constexpr uint32_t kSpeedHalve = 0x80003000u;\n",
             ("kSpeedHalve is a name the settled-names table converts",)),
        ]
        for name, text, words in faults:
            with self.subTest(name):
                faults_seen = run(with_file("translated/area/more.cpp", text), SETTLED)
                self.assertTrue(any(all(w in f for w in words) for f in faults_seen), f"{words}: {faults_seen}")
        clean = [
            ("the settled names themselves", "inline constexpr uint32_t kFirstFlag = 0x80100020u;\n"
             "inline constexpr uint32_t kFirstSlot = 0x80100021u;\n"),
            ("an address the row lists but does not name keeps its own name",
             "inline constexpr uint32_t kSinkCountdown = 0x80100022u;\n"
             "inline constexpr uint32_t kOwnerChanged = 0x80100011u;\n"),
            ("a bound at a settled address", "inline constexpr uint32_t kScratchEnd = 0x80100000u;\n"),
            ("another overlay's name at the address", "translated/frontend/menu.cpp"),
        ]
        for name, text in clean:
            with self.subTest(name):
                if text.startswith("translated/"):
                    files = dict(CLEAN)
                    files["translated/fight/ram2.h"] = "inline constexpr uint32_t kOwnerByte = 0x80100010u;\n"
                    files["translated/fight/step.cpp"] = ("void z(uint8_t* rdram, DedaraContext* ctx) {\n"
                                                         "    DEDARA_PROLOGUE(0x8000A000);\n}\n"
                                                         "DEDARA_REGISTER(kSectionFight, 0x8000A000, 0, z);\n")
                    files[text] = ("inline constexpr uint32_t kMenuWord = 0x80100010u;\n"
                                   "void m(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x8000B000);\n}\n"
                                   "DEDARA_REGISTER(kSectionFrontEnd, 0x8000B000, 0, m);\n")
                    self.assertEqual(run(files, SETTLED), [])
                else:
                    self.assertEqual(run(with_file("translated/area/more.cpp", text), SETTLED), [])

    def test_literal_addresses_with_a_name(self):
        def code(line):
            return ("void lit(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80004000, 0x80004002);\n"
                    f"    {line}\n    DEDARA_CALL_VRAM(0x80004002, 0x80001000);\n}}\n"
                    "DEDARA_REGISTER(kSectionResident, 0x80004000, dedara::kSizeToNext, lit);\n")

        faults = [
            ("a header's constant", code("sw(rdram, 0x80100000u, 0);"), ("0x80100000", "kWorkArea")),
            ("in an expression", code("ctx->a0 = 0x80100000 + 4 * n;"), ("0x80100000", "kWorkArea")),
            ("a constant of the same source",
             "constexpr uint32_t kLocalWord = 0x80110000u;\n" + code("sw(rdram, 0x80110000u, 0);"),
             ("0x80110000", "kLocalWord")),
        ]
        for name, text, words in faults:
            with self.subTest(name):
                self.assertFault(with_file("translated/area/more.cpp", text), *words)
        clean = [
            ("the constant's own declaration and the call kit's numbers", code("ctx->a0 = 0x80002000u;")),
            ("an address nothing names", code("sw(rdram, 0x80100004u, 0);")),
            ("a routine's address", code("ctx->a0 = 0x80001000u;")),
            ("the value of a bound only", "inline constexpr uint32_t kTableEnd = 0x80120000u;\n"
             + code("sw(rdram, 0x80120000u, 0);")),
            ("a comment or a string", code("// 0x80100000 is the work area\n    log(\"0x80100000\");")),
            ("a longer number", code("ctx->a0 = 0x801000001ull;")),
        ]
        for name, text in clean:
            with self.subTest(name):
                self.assertEqual(run(with_file("translated/area/more.cpp", text)), [])
        # A constant local to another source is that source's own name.
        files = with_file("translated/other/local.cpp", "constexpr uint32_t kLocalWord = 0x80110000u;\n")
        files["translated/area/more.cpp"] = code("sw(rdram, 0x80110000u, 0);")
        self.assertEqual(run(files), [])
        # A constant of an area whose routines lie in another section names that overlay's data.
        overlay = {
            "translated/include/translated/fight/fight_ram.h": "inline constexpr uint32_t kFightWord = 0x80130000u;\n",
            "translated/fight/step.cpp": "void w(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80008000);\n}\n"
                                         "DEDARA_REGISTER(kSectionFight, 0x80008000, dedara::kSizeToNext, w);\n",
            "translated/frontend/menu.cpp": "void x(uint8_t* rdram, DedaraContext* ctx) {\n    DEDARA_PROLOGUE(0x80008400);\n"
                                            "    sw(rdram, 0x80130000u, 0);\n}\n"
                                            "DEDARA_REGISTER(kSectionFrontEnd, 0x80008400, dedara::kSizeToNext, x);\n",
        }
        self.assertEqual(run(dict(CLEAN, **overlay)), [])
        same = dict(overlay)
        same["translated/frontend/menu.cpp"] = overlay["translated/frontend/menu.cpp"].replace("kSectionFrontEnd",
                                                                                              "kSectionFight")
        self.assertFault(dict(CLEAN, **same), "0x80130000", "kFightWord")

    def test_the_table_is_read_as_given(self):
        rows = check_names.parse_settled_names(SETTLED)
        self.assertEqual(rows[0], ([0x80100000], ["work_area"], ["scratch_area", "kScratchWord"]))
        self.assertEqual(rows[1], ([0x80100010, 0x80100011], ["owner_byte"], ["kOwnerGuess"]))
        self.assertEqual(rows[2][0], [0x80100020, 0x80100021, 0x80100022])
        self.assertEqual(rows[2][1], ["first_flag", "first_slot"])
        self.assertEqual(rows[4], ([], ["speed_words_halve"], ["speed_halve"]))

    def test_the_real_tree_is_checked_from_the_command_line(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(check_names.main([root]), 0)  # nothing to check is clean
            self.assertEqual(check_names.main([os.path.join(root, "missing")]), 2)
            table = os.path.join(root, "names.md")
            with open(table, "w") as f:
                f.write(SETTLED)
            self.assertEqual(check_names.main([root, "--names", table]), 0)
            self.assertEqual(check_names.main([root, "--names", os.path.join(root, "none.md")]), 2)

    def test_the_table_beside_the_repository_is_found(self):
        # ROOT/../shared/names.md, wherever the tree is cloned; none there checks no table.
        with tempfile.TemporaryDirectory() as top:
            root = os.path.join(top, "clone")
            path = os.path.join(root, "translated", "area", "more.cpp")
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write("inline constexpr uint32_t kScratchArea = 0x80100000u;\n")
            self.assertEqual(check_names.main([root]), 0)
            os.makedirs(os.path.join(top, "shared"))
            with open(os.path.join(top, "shared", "names.md"), "w") as f:
                f.write(SETTLED)
            self.assertEqual(check_names.main([root]), 1)
            self.assertEqual(check_names.main([os.path.join(root, "translated", "..")]), 1)


if __name__ == "__main__":
    unittest.main()
