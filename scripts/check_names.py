#!/usr/bin/env python3
"""Checks the names and call sites of the translated routines.

Usage: check_names.py [ROOT] [--dirs DIR...] [--names TABLE]

Scans translated/, rsp/ and src/ under ROOT (the repository, by default this script's
parent folder) and fails with one line per fault when:

Names (game-RAM addresses and routine addresses, 0x80000001-0x80FFFFFF):
  - one address has two names (a named constant, or a registered routine), also where a
    constant is defined as another constant (`constexpr uint32_t kB = kA;`), which is
    reported on its own as well;
  - one name has two addresses;
  - one constant is defined in more than one place (each area keeps its named addresses
    in one header; other areas import them with a using-declaration).
  - a named address lies inside a region that one record keeps for itself (the fight's
    spare object record), other than the region's own name and bound.
  Overlays share addresses: names of different sections at one address are allowed. A
  routine is of the section it is registered in; a constant is of the section of its
  area's routines (translated/AREA/ and translated/include/translated/AREA/) when they all
  lie in one section, else of none.
  - a name that the settled-names table (docs given with --names, by default
    ../shared/names.md beside ROOT when it exists, else none) converts is used for one of
    its addresses, or an address the table names carries another name (in the same section
    as the table's name, where that name is in the tree);
  - an address written as a literal in code where a named constant holds it: one of an
    area's headers, or one of the same source (a constant of another section's area
    names something else; call-site ids, registrations and routine addresses, which the
    call kit takes as literals, are not checked);
  Constants are read from every source, header or not, also where one declaration
  defines several (`constexpr uint32_t kA = 0x..., kB = 0x...;`).
  - a record-field constant (`kObj…`, `kExt…`, `kRec…`) whose name is made from its offset:
    one word of the name, in decimal or hex, is the offset (for `player_ext` fields also
    the distance below the fighter's object, 512 − offset, or the offset of a negative
    value relative to the object). These sources and those under tests/ and bench/ are
    checked for it.
  - a field constant of the fight object (`kObj…`, `kPr…`) or of the player record
    (`kExt…`) declared outside the header that declares the two records (fight_ram.h),
    added to an address, with the offset of a field the header declares for the same
    record: a second name of that field. In these sources every such field is reported, for
    the header declares each field of the two records, under one name, and the program
    imports it (an offset that each kind of object uses in its own way has one name per
    kind there). Under tests/ and bench/ only a second name of an offset the header names
    once is reported: a test keeps its own literal copy of a field under the header's name.
  - a game-RAM access in translated/ or src/ that reaches a field of a fight object or a
    player record by a literal offset (`rd8(rdram, fp + 243)`, `wr8(rdram, ext_of(o) + 20,
    0)`): from the frame pointer, an object (`o`, `opponent`, `victim`, `attacker`,
    `other`, `slot_address(…)`), a player record (`x`, `ext`, `px`) or `ext_of(…)`.
  Names compare without their `k` prefix, case and underscores, and a replacement's
  `_dedara` suffix, so `kFightTlbSetup` and `fight_tlb_setup` are one name. A constant
  whose name ends in `End` marks the end of a region, not what lies at that address,
  and takes no part in the one-name-per-address rule (a stack's top is named by what
  follows the stack).

Call sites:
  - every registered routine opens with DEDARA_PROLOGUE naming its own address, or
    forwards at once to a shared body, passing its own address (entries inside one
    routine); a shared body with a prologue (DEDARA_PROLOGUE_SHARED, whose table of each
    entry's sites the compiler checks, which a body of several entries with calls uses)
    is checked from its lowest entry;
    replacements of console OS routines (`_dedara`) live in the runtime and are exempt;
  - the prologue lists exactly the call sites used in the routine, each once;
  - a call site is either the address of a call instruction inside the routine (a
    multiple of 4; its first instruction, or the next routine's address for a
    fall-through into it) or, for the k-th call without one in source order,
    entry + 2 + 8k;
  - no call macro is used outside a routine with a prologue.

Exit status 0 when the tree is clean, 1 on faults, 2 on a usage error.
"""
import argparse
import bisect
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
# The settled-names table, beside the repository: ROOT/../shared/names.md.
DEFAULT_NAMES = os.path.join("..", "shared", "names.md")
RAM_FIRST, RAM_LIMIT = 0x80000001, 0x81000000
# The folders scanned by default, and the ones scanned only for field names made from offsets.
DEFAULT_DIRS = ["translated", "rsp", "src"]
FIELD_NAME_DIRS = ["tests", "bench"]
# Game RAM that one record keeps for itself: (first, limit, the record's name).
RESERVED_REGIONS = [(0x801D5CC0, 0x801D5DC0, "kObjectSpareRecord")]

CONST_VALUE = r"(?:0x[0-9A-Fa-f]+|\d+)[uUlL]*"
DECL_RE = re.compile(
    r"\bconstexpr\s+(?:std::)?(?:u?int(?:32|64)_t|unsigned|int|long)\s+"
    r"(k\w+\s*=\s*" + CONST_VALUE + r"(?:\s*,\s*k\w+\s*=\s*" + CONST_VALUE + r")*)\s*;")
DECLARATOR_RE = re.compile(r"(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)")
# A constant defined as another constant: `constexpr uint32_t kB = kA;` (kA maybe qualified).
ALIAS_RE = re.compile(r"\bconstexpr\s+(?:std::)?(?:u?int(?:32|64)_t|unsigned|int|long)\s+(k\w+)\s*=\s*((?:\w+::)*k\w+)\s*;")
REGISTER_RE = re.compile(r"\bDEDARA_REGISTER\s*\(\s*(\w+)\s*,\s*([^,]+?)\s*,\s*([^,]+?)\s*,\s*([\w:]+)\s*\)")
# A registered size that is a number, or an end minus a start (`kRoutineEnd - 0x8002BA70u`).
SIZE_RE = re.compile(r"^\s*([\w:]+)\s*(?:-\s*([\w:]+)\s*)?$")
ROUTINE_RE = re.compile(
    r"^[ \t]*(?:static\s+)?void\s+(\w+)\s*\(\s*uint8_t\s*\*\s*rdram\s*,\s*DedaraContext\s*\*\s*ctx\s*(,[^)]*)?\)\s*\{",
    re.M)
# The plain prologue, and the shared body's, whose second argument is its entries' table.
PROLOGUE_RE = re.compile(r"\bDEDARA_PROLOGUE(?P<shared>_SHARED)?\s*\((?P<args>[^;]*?)\)\s*;")
FORWARD_RE = re.compile(r"^\{\s*(\w+)\s*\(\s*rdram\s*,\s*ctx\s*,\s*(0x[0-9A-Fa-f]+)[uU]?\s*[,)]")
CALL_RE = re.compile(r"\bDEDARA_CALL(?:_VRAM|_INDIRECT)?\s*\(\s*([^,\s)]+)")
ADDRESS_LITERAL_RE = re.compile(r"(?<![\w.])0x([0-9A-Fa-f]{8})[uUlL]*\b")
# Spans whose literals are the call kit's: prologues, call-site ids and registrations.
KIT_SPAN_RES = [PROLOGUE_RE, re.compile(r"\bDEDARA_CALL(?:_VRAM|_INDIRECT)?\s*\(\s*[^,\s)]+"),
                re.compile(r"\bDEDARA_REGISTER\s*\([^;]*?\)\s*;")]


# Record-field constants: `constexpr int32_t kObjX = 149u, kExtY = -512 + 90;` (one declaration may
# define several). The value is a literal, or a literal plus or minus another.
FIELD_DECL_RE = re.compile(r"\bconstexpr\s+(?:std::)?(?:u?int(?:8|16|32|64)_t|unsigned|int|long)\s+(k(?:Obj|Ext|Rec)[A-Z0-9][^;]*);")
FIELD_RE = re.compile(r"(k(?:Obj|Ext|Rec)[A-Z0-9]\w*)\s*=\s*(-?\s*(?:0x[0-9A-Fa-f]+|\d+)[uU]?(?:\s*[-+]\s*(?:0x[0-9A-Fa-f]+|\d+)[uU]?)?)\s*(?:,|$)")
# The words of a camel-case name: kObjHalfD8 -> Obj, Half, D8; kObjOp2Copy -> Obj, Op, 2, Copy.
NAME_WORD_RE = re.compile(r"[A-Z0-9]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z0-9]+")
# The header that declares the fight object's and the player record's fields once, and the
# constants that name a field of one of them: prefix -> record.
RECORD_HEADER = "translated/include/translated/fight/fight_ram.h"
RECORD_OF_PREFIX = {"Obj": "fight_object", "Pr": "fight_object", "Ext": "player_ext"}
RECORD_DECL_RE = re.compile(r"\bconstexpr\s+(?:std::)?(?:u?int(?:8|16|32|64)_t|unsigned|int|long)\s+(k(?:Obj|Pr|Ext)[A-Z0-9][^;]*);")
RECORD_FIELD_RE = re.compile(r"\bk(Obj|Pr|Ext)[A-Z0-9]\w*\s*=\s*(?:0x[0-9A-Fa-f]+|\d+)[uU]?\s*(?:,|$)")
RECORD_BYTES = 256
# A game-RAM access at a literal offset from a fight object or a player record.
LITERAL_FIELD_RE = re.compile(
    r"\b(?:rd|wr)(?:8|16|32)s?\(\s*rdram\s*,\s*"
    r"(ext_of\((?:[^()]|\([^()]*\))*\)|slot_address\([^()]*\)|u32\(ctx->fp\)|\b(?:fp|o|opponent|victim|attacker|other|x|ext|px)\b)"
    r"\s*([+-])\s*(0x[0-9A-Fa-f]+|\d+)[uU]?\s*[,)]")
# `player_ext` lies this many bytes below its fighter's object; fields are also reached from the object.
EXT_BELOW_OBJECT = 512


def field_value(text):
    """The value of `12u`, `-424`, `-512 + 90`; None for anything else."""
    m = re.fullmatch(r"(-?)\s*(0x[0-9A-Fa-f]+|\d+)[uU]?(?:\s*([-+])\s*(0x[0-9A-Fa-f]+|\d+)[uU]?)?", text.strip())
    if not m:
        return None
    value = int(m.group(2), 0) * (-1 if m.group(1) else 1)
    if m.group(3):
        value += int(m.group(4), 0) * (-1 if m.group(3) == "-" else 1)
    return value


def offset_in_name(name, value):
    """True when a word of a record-field name spells its offset, in decimal or hex: kObjByte149 =
    149, kObjHalfD8 = 216, kExtByte54 = 84 (0x54), kExt33 = 479 (512 - 33), kExtHalf168 = -344."""
    offsets = {value}
    if value < 0:
        offsets.add(value + EXT_BELOW_OBJECT)
    elif EXT_BELOW_OBJECT // 2 < value < EXT_BELOW_OBJECT:
        offsets.add(EXT_BELOW_OBJECT - value)
    for word in NAME_WORD_RE.findall(name[1:])[1:]:
        numbers = []
        if word.isdigit():
            numbers.append(int(word, 10))
        if re.fullmatch(r"[0-9A-F]{2,}|[0-9]", word):
            numbers.append(int(word, 16))
        if any(n in offsets for n in numbers):
            return True
    return False


def normalise(name):
    """The spelling-free form of a name: kFightTlbSetup == fight_tlb_setup."""
    name = name.split("::")[-1]
    if re.match(r"k[A-Z0-9]", name):
        name = name[1:]
    name = name.lower().replace("_", "")
    if name.endswith("dedara"):
        name = name[: -len("dedara")]
    return name


def is_bound(name):
    return name.endswith("End")


def area_of(rel):
    """The area folder of a source: translated/fight/x.cpp and
    translated/include/translated/fight/x.h are both in `fight`; rsp/ is one area."""
    parts = rel.replace(os.sep, "/").split("/")[:-1]
    if parts[:1] == ["translated"]:
        parts = parts[1:]
        if parts[:1] == ["include"]:
            parts = parts[1:]
            if parts[:1] == ["translated"]:
                parts = parts[1:]
        return parts[0] if parts else None
    return parts[0] if parts else None


def strip_comments(text):
    """Blanks comments and string literals, keeping offsets and line numbers."""

    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))

    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', blank, text, flags=re.S)


class Source:
    def __init__(self, path, rel):
        self.rel = rel
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = strip_comments(f.read())

    def line(self, offset):
        return self.text.count("\n", 0, offset) + 1

    def where(self, offset):
        return f"{self.rel}:{self.line(offset)}"


def collect_sources(root, dirs):
    sources = []
    for d in dirs:
        base = os.path.join(root, d)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for fn in sorted(filenames):
                if fn.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(dirpath, fn)
                    sources.append(Source(path, os.path.relpath(path, root)))
    return sources


def parse_int(token, constants):
    token = token.strip().rstrip("uUlL")
    token = token.split("::")[-1]
    try:
        return int(token, 0)
    except ValueError:
        values = constants.get(token)
        if values and len(values) == 1:
            return next(iter(values))
        return None


def registered_size(token, constants):
    """The size of a registration when it is given (a number, or an end minus a start);
    None for the size to the next entry and for anything else."""
    m = SIZE_RE.match(token)
    if not m:
        return None
    first = parse_int(m.group(1), constants)
    if first is None:
        return None
    if m.group(2) is None:
        return first
    start = parse_int(m.group(2), constants)
    return None if start is None else first - start


def match_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def parse_settled_names(text):
    """The rows of the settled-names table: (addresses, names, converted names). `names`
    pairs with `addresses` in order (a row may name fewer addresses than it lists); the
    names are the backticked ones outside parentheses of the name column, the converted
    ones the backticked names and k-constants of the last column. A range A-B lists every
    byte address from A to B."""
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not line.lstrip().startswith("|") or set(cells[0]) <= set("-: "):
            continue
        addresses = []
        for m in re.finditer(r"(0x[0-9A-Fa-f]{8})(?:\s*-\s*(0x[0-9A-Fa-f]{8}))?", cells[0]):
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            addresses.extend(range(first, last + 1) if last - first < 64 else [first])
        outside = re.sub(r"\([^()]*\)", "", cells[1])
        names = re.findall(r"`([^`]+)`", outside)
        converted = re.findall(r"`([^`]+)`", cells[-1]) + re.findall(r"\bk[A-Z]\w*", re.sub(r"`[^`]*`", "", cells[-1]))
        if not names and not converted:
            continue
        rows.append((addresses, names, converted))
    return rows


class Checker:
    def __init__(self, sources, settled=(), field_sources=(), record_fields=True):
        self.sources = sources
        self.record_fields = record_fields
        self.settled = list(settled)
        self.field_sources = list(field_sources)  # checked only for field names made from offsets
        self.faults = []

    def fault(self, where, message):
        self.faults.append(f"{where}: {message}")

    def run(self):
        self.collect()
        self.check_names()
        self.check_settled_names()
        self.check_literal_addresses()
        self.check_call_sites()
        self.check_field_names()
        self.check_literal_field_offsets()
        if self.record_fields:
            self.check_record_field_names()
        return self.faults

    def check_record_field_names(self):
        """A field of the fight object or the player record has the one name its header gives
        it, and the program declares no field anywhere else: a constant declared outside the
        header with a field's offset, added to an address, is reported. A test's own copy is
        reported only as a second name of an offset the header names once."""
        header = next((s for s in self.sources if s.rel.replace(os.sep, "/") == RECORD_HEADER), None)
        if header is None:
            return
        fields = defaultdict(lambda: defaultdict(list))  # record -> offset -> header names
        for m in RECORD_DECL_RE.finditer(header.text):
            for d in RECORD_FIELD_RE.finditer(m.group(1)):
                name, value = d.group(0).split("=")[0].strip(), field_value(d.group(0).split("=")[1].strip(" ,"))
                if value is not None and 0 <= value < RECORD_BYTES:
                    fields[RECORD_OF_PREFIX[d.group(1)]][value].append(name)
        every = self.sources + self.field_sources
        for src in every:
            if src is header:
                continue
            for m in RECORD_DECL_RE.finditer(src.text):
                for d in RECORD_FIELD_RE.finditer(m.group(1)):
                    name = d.group(0).split("=")[0].strip()
                    value = field_value(d.group(0).split("=")[1].strip(" ,"))
                    named = fields[RECORD_OF_PREFIX[d.group(1)]].get(value, [])
                    # Bit masks and counts share the prefix now and then; a field is added to an address.
                    # (or handed to an accessor that adds it to the object's address, obj_field8 and the like).
                    added = re.compile(r"\+\s*(?:\w+::)*" + name + r"\b|\b" + name + r"\s*\+"
                                       r"|\bobj_\w+\([^;()]*\b" + name + r"\b")
                    added = added.search(src.text) or (src.rel.endswith(".h") and any(added.search(s.text) for s in every))
                    if not added or value is None or not 0 <= value < RECORD_BYTES:
                        continue
                    record, header_name = RECORD_OF_PREFIX[d.group(1)], RECORD_HEADER.rsplit('/', 1)[1]
                    if src in self.field_sources:
                        # A test keeps its own literal copy of a field under the header's name, and
                        # may name in its own way an offset that each kind of object uses apart.
                        if len(named) == 1 and name != named[0]:
                            self.fault(src.where(m.start()), f"{name} = {value} is {record} +{value},"
                                                             f" which {header_name} names {named[0]}; import that name")
                    elif len(named) == 1 and name != named[0]:
                        self.fault(src.where(m.start()), f"{name} = {value} is {record} +{value},"
                                                         f" which {header_name} names {named[0]}; import that name")
                    else:
                        # The program declares every field of the two records in their header, once.
                        self.fault(src.where(m.start()), f"{name} = {value} is a {record} field declared outside"
                                                         f" {header_name}; declare it there and import it")

    def check_literal_field_offsets(self):
        """No routine reaches a field of a fight object or a player record by a literal offset:
        the record's header names every field."""
        for src in self.sources:
            if not src.rel.replace(os.sep, "/").startswith(("translated/", "src/")):
                continue
            for m in LITERAL_FIELD_RE.finditer(src.text):
                self.fault(src.where(m.start()), f"{m.group(1).strip()} {m.group(2)} {m.group(3)} reaches a record field by a literal"
                                                 f" offset; name the field in {RECORD_HEADER.rsplit('/', 1)[1]} and use the name")

    def check_field_names(self):
        """No record-field constant is named after its offset (kObjByte149 = 149u): the record's
        header names each field by what it holds."""
        for src in self.sources + self.field_sources:
            for m in FIELD_DECL_RE.finditer(src.text):
                for d in FIELD_RE.finditer(m.group(1)):
                    value = field_value(d.group(2))
                    if value is not None and offset_in_name(d.group(1), value):
                        self.fault(src.where(m.start()), f"{d.group(1)} = {d.group(2).strip()} is named after its offset;"
                                                         " name the field by what it holds")

    def check_settled_names(self):
        """Every address the settled-names table names carries that name; no name it
        converts is used for one of its addresses (anywhere, for a row without one)."""
        named = defaultdict(list)  # address -> (name, section, where, is_routine)
        every = []
        for name, value, where in self.const_defs:
            named[value].append((name, self.const_section.get(where), where, False))
            every.append((name, value, where))
        for name, address, section, where in self.registered:
            named[address].append((name, section, where, True))
            every.append((name, address, where))
        for addresses, names, converted in self.settled:
            gone = {normalise(c) for c in converted}
            if not addresses:
                for name, _value, where in every:
                    if normalise(name) in gone:
                        self.fault(where, f"{name} is a name the settled-names table converts")
                continue
            for i, address in enumerate(addresses):
                want = normalise(names[i]) if i < len(names) else None
                here = named.get(address, [])
                owners = {section for name, section, _w, _r in here if normalise(name) == want}
                for name, section, where, _routine in here:
                    key = normalise(name)
                    # A row that names fewer addresses than it lists leaves the others' names
                    # to their own texts; what it converts stands for the addresses it names.
                    if key in gone and (want or not names):
                        self.fault(where, f"{name} names 0x{address:08X}, which the settled-names table calls "
                                          f"{names[i] if want else 'otherwise'}")
                    elif want and key != want and not is_bound(name) and (not owners or section in owners
                                                                          or section is None):
                        self.fault(where, f"{name} names 0x{address:08X}, which the settled-names table calls"
                                          f" {names[i]}")

    def check_literal_addresses(self):
        """No address is written as a literal where a constant names it: a constant of an
        area's header, or one of the same source. Routine addresses are the call kit's."""
        routines = {address for _n, address, _s, _w in self.registered}
        named = defaultdict(list)  # address -> (name, file, section)
        for name, value, where in self.const_defs:
            if RAM_FIRST <= value < RAM_LIMIT and not is_bound(name) and value not in routines:
                named[value].append((name, where.rsplit(":", 1)[0], self.const_section.get(where)))
        for src in self.sources:
            section = self.area_section.get(area_of(src.rel))
            skip = [(m.start(), m.end()) for m in DECL_RE.finditer(src.text)]
            for r in KIT_SPAN_RES:
                skip.extend((m.start(), m.end()) for m in r.finditer(src.text))
            for m in ADDRESS_LITERAL_RE.finditer(src.text):
                value = int(m.group(1), 16)
                if value not in named or any(a <= m.start() < b for a, b in skip):
                    continue
                names = [name for name, rel, owner in named[value]
                         if (rel.endswith((".h", ".hpp", ".inc")) or rel == src.rel)
                         and (owner is None or section is None or owner == section)]
                if names:
                    self.fault(src.where(m.start()), f"0x{value:08X} is written as a number; it has a name: "
                                                     + ", ".join(sorted(set(names))))

    def collect(self):
        self.constants = defaultdict(set)  # constant name -> values (any value)
        self.const_defs = []  # (name, value, where)
        for src in self.sources:
            for m in DECL_RE.finditer(src.text):
                for d in DECLARATOR_RE.finditer(m.group(1)):
                    value = int(d.group(2), 0)
                    self.constants[d.group(1)].add(value)
                    self.const_defs.append((d.group(1), value, src.where(m.start())))
        # Constants defined as another constant take that one's value: kB = kA names kA's
        # address a second time.
        self.aliases = []  # (name, target, value, where)
        for src in self.sources:
            for m in ALIAS_RE.finditer(src.text):
                target = m.group(2).split("::")[-1]
                values = self.constants.get(target)
                if values and len(values) == 1:
                    value = next(iter(values))
                    self.aliases.append((m.group(1), target, value, src.where(m.start())))
        for name, target, value, where in self.aliases:
            self.constants[name].add(value)
            self.const_defs.append((name, value, where))
        self.registered = []  # (name, address, section, where)
        self.registered_end = {}  # (name, address) -> the end its registered size gives
        area_sections = defaultdict(set)  # area -> sections its routines are registered in
        for src in self.sources:
            for m in REGISTER_RE.finditer(src.text):
                address = parse_int(m.group(2), self.constants)
                name = m.group(4).split("::")[-1]
                if address is None:
                    self.fault(src.where(m.start()), f"registration of {name}: address {m.group(2)} is not a number")
                    continue
                self.registered.append((name, address, m.group(1), src.where(m.start())))
                size = registered_size(m.group(3), self.constants)
                if size:
                    self.registered_end[(name, address)] = address + size
                area_sections[area_of(src.rel)].add(m.group(1))
        # A constant belongs to the section of its area's routines when they all lie in one.
        self.area_section = {area: next(iter(owners)) for area, owners in area_sections.items() if len(owners) == 1}
        self.const_section = {}  # where -> section
        for name, value, where in self.const_defs:
            owners = area_sections.get(area_of(where.rsplit(":", 1)[0]), set())
            if len(owners) == 1:
                self.const_section[where] = next(iter(owners))

    def check_names(self):
        by_address = defaultdict(lambda: defaultdict(list))  # address -> key -> places
        by_key = defaultdict(lambda: defaultdict(list))  # key -> address -> places
        definitions = defaultdict(list)  # constant name -> places
        for name, value, where in self.const_defs:
            if not RAM_FIRST <= value < RAM_LIMIT:
                continue
            definitions[name].append(where)
            key = normalise(name)
            by_key[key][value].append(f"{name} at {where}")
            if not is_bound(name):
                by_address[value][key].append(f"{name} at {where}")
        routine_sections = defaultdict(lambda: defaultdict(set))  # address -> key -> sections
        const_sections = defaultdict(lambda: defaultdict(set))  # address -> key -> constants' sections
        for name, value, where in self.const_defs:
            if RAM_FIRST <= value < RAM_LIMIT and not is_bound(name):
                const_sections[value][normalise(name)].add(self.const_section.get(where))
        for name, address, section, where in self.registered:
            key = normalise(name)
            by_key[key][address].append(f"routine {name} at {where}")
            by_address[address][key].append(f"routine {name} at {where}")
            routine_sections[address][key].add(section)

        for address in sorted(by_address):
            names = by_address[address]
            if len(names) > 1:
                # Overlays share addresses: names of different sections at one address name
                # different things. A routine's section is the one it is registered in (a
                # constant with a routine's own name names that routine); a constant's is
                # that of its area's routines, when they all lie in one section.
                sections = routine_sections.get(address, {})
                constants = const_sections.get(address, {})

                def section_of(key):
                    owners = sections.get(key) or constants.get(key, {None})
                    return next(iter(owners)) if len(owners) == 1 else None

                owners = [section_of(key) for key in names]
                if None not in owners and len(set(owners)) == len(owners):
                    continue
                listed = "; ".join(places[0] for places in names.values())
                self.fault(names[next(iter(names))][0].split(" at ", 1)[1],
                           f"0x{address:08X} has {len(names)} names: {listed}")
        for key in sorted(by_key):
            addresses = by_key[key]
            if len(addresses) > 1:
                listed = "; ".join(f"0x{a:08X} ({places[0]})" for a, places in sorted(addresses.items()))
                first = addresses[min(addresses)][0].split(" at ", 1)[1]
                self.fault(first, f"name {key} has {len(addresses)} addresses: {listed}")
        for name, value, where in self.const_defs:
            for first, limit, owner in RESERVED_REGIONS:
                if first <= value < limit and name not in (owner, owner + "End"):
                    self.fault(where, f"{name} = 0x{value:08X} lies inside {owner}"
                                      f" (0x{first:08X}-0x{limit - 1:08X}), which holds nothing else")
        for name, target, value, where in self.aliases:
            if RAM_FIRST <= value < RAM_LIMIT and not is_bound(name) and normalise(name) != normalise(target):
                self.fault(where, f"{name} is defined as {target}, a second name of 0x{value:08X}; use {target}")
        for name in sorted(definitions):
            places = definitions[name]
            if len(places) > 1:
                self.fault(places[1], f"{name} is defined again (first at {places[0]}); import it instead")

        sections = defaultdict(list)
        for name, address, section, where in self.registered:
            sections[section].append((address, name, where))
        for section, rows in sections.items():
            rows.sort()
            for (a, n1, w1), (b, n2, w2) in zip(rows, rows[1:]):
                if a == b and n1 != n2:
                    pass  # reported above as two names for one address
                elif a == b:
                    self.fault(w2, f"{n2} is registered twice at 0x{a:08X} (first at {w1})")

    def check_call_sites(self):
        registered_at = {}
        for name, address, _section, where in self.registered:
            registered_at.setdefault(name, []).append(address)
        # Overlays share addresses: a routine ends at the next start of its own section.
        section_of = {}
        starts_in = defaultdict(set)
        for name, address, section, _w in self.registered:
            section_of.setdefault(name, section)
            starts_in[section].add(address)
        starts = {section: sorted(addresses) for section, addresses in starts_in.items()}
        every_start = sorted({address for _n, address, _s, _w in self.registered})
        self.forwarded_by = defaultdict(list)  # shared body -> names of the entries forwarding to it
        prologue_names = set()

        routines = []  # (src, name, at, body, body_at, extra parameters)
        for src in self.sources:
            for m in ROUTINE_RE.finditer(src.text):
                open_at = m.end() - 1
                close_at = match_brace(src.text, open_at)
                routines.append((src, m.group(1), m.start(), src.text[open_at:close_at + 1], open_at, bool(m.group(2))))
        self.forwarded = defaultdict(list)  # shared body -> entries forwarding to it
        for src, name, at, body, _body_at, _extra in routines:
            f = FORWARD_RE.match(body)
            if name in registered_at and f and not PROLOGUE_RE.search(body):
                entry = int(f.group(2), 0)
                if entry not in registered_at[name]:
                    self.fault(src.where(at), f"{name} forwards 0x{entry:08X}, registered at "
                                              + ", ".join(f"0x{a:08X}" for a in registered_at[name]))
                self.forwarded[f.group(1)].append(entry)
                self.forwarded_by[f.group(1)].append(name)
                prologue_names.add(name)

        for src in self.sources:
            text = src.text
            covered = []
            for r_src, name, at, body, body_at, _extra in routines:
                if r_src is not src:
                    continue
                covered.append((body_at, body_at + len(body) - 1))
                owner = name if name in section_of else next(iter(self.forwarded_by.get(name, ())), None)
                own_starts = starts[section_of[owner]] if owner in section_of else every_start
                self.check_routine(src, name, at, body, body_at, registered_at, own_starts, prologue_names)
            for m in CALL_RE.finditer(text):
                if not any(a <= m.start() <= b for a, b in covered):
                    self.fault(src.where(m.start()), "call macro outside a translated routine")
            for m in PROLOGUE_RE.finditer(text):
                if not any(a <= m.start() <= b for a, b in covered):
                    self.fault(src.where(m.start()), "prologue outside a translated routine")

        for name, addresses in sorted(registered_at.items()):
            if name not in prologue_names and not name.endswith("_dedara"):
                where = next(w for n, _a, _s, w in self.registered if n == name)
                self.fault(where, f"registered routine {name} has no body with a prologue here")

    def check_routine(self, src, name, at, body, body_at, registered_at, starts, prologue_names):
        prologues = list(PROLOGUE_RE.finditer(body))
        calls = list(CALL_RE.finditer(body))
        if not prologues:
            if name in registered_at and name in prologue_names:
                return  # forwards to a shared body
            if name in registered_at:
                self.fault(src.where(at), f"{name} has no DEDARA_PROLOGUE")
            elif calls:
                self.fault(src.where(at), f"{name} makes calls without a DEDARA_PROLOGUE")
            return
        if len(prologues) > 1:
            self.fault(src.where(body_at + prologues[1].start()), f"{name} has a second prologue")
        p = prologues[0]
        for c in calls:
            if c.start() < p.start():
                self.fault(src.where(body_at + c.start()), f"{name}: call before the prologue")
        args = [a.strip() for a in p.group("args").split(",") if a.strip()]
        if p.group("shared"):
            args = args[:1] + args[2:]
        elif len(set(self.forwarded.get(name, ()))) > 1 and len(args) > 1:
            self.fault(src.where(body_at + p.start()), f"{name}: a body of {len(set(self.forwarded[name]))} entries "
                                                       "names each entry's call sites (DEDARA_PROLOGUE_SHARED)")
        own = parse_int(args[0], self.constants)
        where = src.where(body_at + p.start())
        if own is None and self.forwarded.get(name):
            own = min(self.forwarded[name])
        elif own is None:
            self.fault(where, f"{name}: own address {args[0]} is not a number")
        prologue_names.add(name)
        if name in registered_at and own not in registered_at[name]:
            self.fault(where, f"{name}: prologue names 0x{own or 0:08X}, registered at "
                              + ", ".join(f"0x{a:08X}" for a in registered_at[name]))
        listed = []
        for a in args[1:]:
            v = parse_int(a, self.constants)
            if v is None:
                self.fault(where, f"{name}: call site {a} is not a number")
            else:
                listed.append(v)
        used = []
        for c in calls:
            v = parse_int(c.group(1), self.constants)
            if v is None:
                self.fault(src.where(body_at + c.start()), f"{name}: call site {c.group(1)} is not a number")
            else:
                used.append((v, src.where(body_at + c.start())))

        seen = set()
        for v in listed:
            if v in seen:
                self.fault(where, f"{name}: call site 0x{v:08X} listed twice")
            seen.add(v)
        used_ids = [v for v, _w in used]
        for v, w in used:
            if v not in seen:
                self.fault(w, f"{name}: call site 0x{v:08X} is not listed in the prologue")
        for v in listed:
            if v not in used_ids:
                self.fault(where, f"{name}: listed call site 0x{v:08X} is never used")
        if own is None:
            return

        # The routine ends at the next registered start that is not one of its own entries.
        own_entries = set(self.forwarded.get(name, ()))
        end = None
        i = bisect.bisect_right(starts, own)
        while i < len(starts) and starts[i] in own_entries:
            i += 1
        if i < len(starts):
            end = starts[i]
        # An entry registered with its size (an entry that runs to its routine's end)
        # reaches as far as that size says.
        sized_end = self.registered_end.get((name, own))
        for entry_name in self.forwarded_by.get(name, ()):
            sized_end = sized_end or self.registered_end.get((entry_name, own))
        if sized_end is not None:
            end = sized_end
        k = 0
        for v, w in used:
            lane = v & 3
            if lane == 2:
                want = (own + 2 + 8 * k) & 0xFFFFFFFF
                if v != want:
                    self.fault(w, f"{name}: call without an instruction address #{k} has id 0x{v:08X}, "
                                  f"want 0x{want:08X} (entry + 2 + 8k in source order)")
                k += 1
            elif lane == 0:
                # A call may be the routine's first instruction; a fall-through into the
                # next routine records that routine's own address.
                if v < own or (end is not None and v > end):
                    self.fault(w, f"{name}: call site 0x{v:08X} lies outside the routine"
                                  f" (0x{own:08X}-0x{(end or 0):08X})")
            else:
                self.fault(w, f"{name}: call site 0x{v:08X} is neither an instruction address nor entry + 2 + 8k")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root", nargs="?", default=os.path.dirname(here))
    parser.add_argument("--dirs", nargs="+", default=DEFAULT_DIRS)
    parser.add_argument("--names", default=None,
                        help="the settled-names table (default: ../shared/names.md beside ROOT when present)")
    # Kept for the callers that still pass it: second names of record fields are always reported.
    parser.add_argument("--record-fields", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print(f"check_names: no folder {args.root}", file=sys.stderr)
        return 2
    table = args.names
    beside = os.path.normpath(os.path.join(os.path.abspath(args.root), DEFAULT_NAMES))
    if table is None and os.path.isfile(beside):
        table = beside
    settled = []
    if table:
        try:
            with open(table, encoding="utf-8") as f:
                settled = parse_settled_names(f.read())
        except OSError as e:
            print(f"check_names: cannot read {table}: {e}", file=sys.stderr)
            return 2
    sources = collect_sources(args.root, args.dirs)
    field_sources = collect_sources(args.root, [d for d in FIELD_NAME_DIRS if d not in args.dirs])
    faults = Checker(sources, settled, field_sources).run()
    for f in faults:
        print(f)
    if faults:
        print(f"check_names: {len(faults)} fault(s) in {len(sources)} files", file=sys.stderr)
        return 1
    print(f"check_names: {len(sources)} files clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
