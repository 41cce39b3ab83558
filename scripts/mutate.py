#!/usr/bin/env python3
"""Seeded mutation run: small changes to a source file, each built and tested.

For every source file given, a few mutants are drawn (seeded by --seed and the file's path,
so the same seed over the same source gives the same mutants) of these kinds:

  num    a numeric constant plus or minus one
  cmp    a comparison's strictness (< and <=, > and >=)
  sign   the signedness of a cast the code makes (s32 and u32, int16_t and uint16_t, ...)
  cond   one condition dropped from an && or ||
  if     an if's condition forced true or false
  idx    a slot, side or player index 0 and 1 swapped
  swap   two neighbouring arguments of one call swapped
  stmt   an expression statement (an assignment, a step, a call, a delete) dropped
  eq     == and != swapped
  arith  + and - swapped (+= and -= too)
  logic  && and || swapped
  bitop  & and | swapped (&= and |= too)
  bool   true and false swapped
  bit    one bit of an address or offset flipped (a hexadecimal constant, or a number
         added to or taken from a value)
  incdec ++ and -- swapped

Comments, strings, preprocessor lines, static_asserts, array sizes, enumerator values, the
routines' prologue marks and lines that print or log are left alone; declarations, jumps
and (void) marks are not dropped.

Each mutant is written into a private copy of the tree (one per job, with its own build
folder under --work), its test programs are rebuilt with ninja and run with a timeout; the
real tree is never written. A mutant whose build fails is "not-built" and not counted. The
results are one line a mutant, tab separated:

  file:line:col  kind  original  mutant  status  note

followed by a summary per area (see AREA_BY_PREFIX: a library or its part, rsp, rhi,
platform, else the file's first two folders). Lines are written as each mutant finishes,
so a stopped run keeps what it found; --resume skips mutants already in the results file.

  scripts/mutate.py --seed 140 --per-file 3 --jobs 6 --out scripts/mutants/rsp-140.txt rsp/src/*.cpp
  scripts/mutate.py --list --seed 140 translated/audio/resampler.cpp   # the mutants, nothing built
  scripts/mutate.py --only translated/audio/resampler.cpp:57 --out FILE ...  # rerun one line's mutants
  scripts/mutate.py --out FILE --mark translated/x.cpp:57:9 mended "test_translated: XTest.Y"
  scripts/mutate.py --seed 140 --out scripts/mutants/renderer-140.txt $(find renderer -name '*.cpp')
  scripts/mutate.py --test test_renderer_gbi:--gtest_filter='Vertex*' renderer/gbi/src/vertices.cpp
  scripts/mutate.py --seed 147 --per-file 1 --jobs 2 --out scripts/mutants/all-147.txt --resume \\
      $(find translated rsp renderer rhi/src src lib platform -name '*.cpp' ! -path src/main.cpp)

Test programs are chosen by the file's folder (see TESTS_BY_PREFIX: rsp/ by test_rsp and
test_rsp_baseline, translated/ by test_translated with its own area's tests first,
renderer/<area>/ by test_renderer_<area>, rhi/src/ by test_rhi, src/<module>/ by test_shell
with the module's tests first, platform/ by test_platform and test_shell, and the libraries
under lib/ by their own programs: test_rirorazur, test_mods, test_runtime_os, test_n64os,
test_Z64Ediviv) unless --test names them (TARGET or TARGET:ARGS; the program is looked up in
the build folder by its name). A file in no test program (src/main.cpp) needs --test.
Each mutant's objects are compiled unoptimised beside the copy's build (--no-fast builds
them as the build does), and the test programs run in --shards processes at once.

With --wide, a mutant that the folder's own programs let live goes on to every other test
program of the suite that links it (the programs ninja links anew with the mutated objects),
the whole-game runs (test_e2e*, test_translated_os) and test_testkit aside; the note of a
mutant killed so names the program. Such a program is deleted after the mutant, so that the
next build links it clean again.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# Test programs (ninja targets, found by name in the build folder) for each folder, the
# first prefix that matches counting; whether the tests of the file's own area go first
# (their folder under tests/ mirrors the file's, in one program shared by many areas), and
# the environment ctest gives them. A renderer file renderer/<area>/... is tested by
# test_renderer_<area>. The runs of the whole game (translated_os, e2e) take minutes and
# are left to --test; the program's entry (src/main.cpp) is in no test program.
LIB = "lib/R64OverudEreduvo/"
TESTS_BY_PREFIX = [
    ("rsp/", ["test_rsp", "test_rsp_baseline"], False, {}),
    ("translated/", ["test_translated"], True, {"BMK_CHECK_KEPT_REGISTERS": "1"}),
    ("renderer/", ["test_renderer_{area}"], False, {}),
    ("rhi/src/", ["test_rhi"], False, {}),
    ("src/main.cpp", [], False, {}),
    ("src/", ["test_shell"], True, {}),
    ("platform/", ["test_platform", "test_shell"], False, {}),
    (LIB + "rirorazur/src/mods/", ["test_mods"], False, {}),
    (LIB + "rirorazur/src/mod_events/", ["test_mods"], False, {}),
    (LIB + "rirorazur/src/mod_hooks/", ["test_mods"], False, {}),
    (LIB + "rirorazur/os/", ["test_runtime_os"], False, {}),
    (LIB + "rirorazur/", ["test_rirorazur", "test_runtime_os"], False, {}),
    (LIB + "n64os/", ["test_n64os", "test_runtime_os"], False, {}),
    (LIB + "Z64Ediviv/", ["test_Z64Ediviv", "test_mods"], False, {}),
]

# Areas of the summary: the library or part of it, or else the file's first two folders
# (translated/<area>, renderer/<area>, src/<module>).
AREA_BY_PREFIX = [
    ("rsp/", "rsp"),
    ("rhi/", "rhi"),
    ("platform/", "platform"),
    (LIB + "rirorazur/src/mods/", "lib/rirorazur/mods"),
    (LIB + "rirorazur/src/mod_events/", "lib/rirorazur/mods"),
    (LIB + "rirorazur/src/mod_hooks/", "lib/rirorazur/mods"),
    (LIB + "rirorazur/os/", "lib/rirorazur/os"),
    (LIB + "rirorazur/", "lib/rirorazur"),
    (LIB + "n64os/", "lib/n64os"),
    (LIB + "Z64Ediviv/", "lib/Z64Ediviv"),
]

KINDS = ["num", "cmp", "sign", "cond", "if", "idx", "swap", "stmt", "eq", "arith", "logic", "bitop", "bool", "bit",
         "incdec"]

# ---------------------------------------------------------------------------------------
# Tokens


@dataclass
class Tok:
    kind: str  # "id", "num", "op", "str"
    text: str
    start: int
    end: int
    line: int


TOKEN_RE = re.compile(
    r"""
    (?P<ws>[ \t\r\f\v]+|\n)
  | (?P<lcom>//[^\n]*)
  | (?P<bcom>/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^()\\ ]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>(?:0[xX][0-9a-fA-F']+|0[bB][01']+|(?:\d[\d']*\.?[\d']*|\.\d[\d']*)(?:[eE][+-]?\d+)?)[uUlLfF]*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<op><=>|<<=|>>=|->\*|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||::|[-+*/%&|^!~=<>?:;,.(){}\[\]#@\\$]=?)
    """,
    re.VERBOSE | re.DOTALL,
)


def tokenize(src: str) -> list[Tok]:
    toks: list[Tok] = []
    pos = 0
    line = 1
    n = len(src)
    while pos < n:
        m = TOKEN_RE.match(src, pos)
        if not m:
            pos += 1
            continue
        text = m.group(0)
        k = m.lastgroup
        if k in ("raw", "str", "chr"):
            toks.append(Tok("str", text, m.start(), m.end(), line))
        elif k == "num":
            toks.append(Tok("num", text, m.start(), m.end(), line))
        elif k == "id":
            toks.append(Tok("id", text, m.start(), m.end(), line))
        elif k == "op":
            toks.append(Tok("op", text, m.start(), m.end(), line))
        line += text.count("\n")
        pos = m.end()
    return toks


# Lines left alone: preprocessor lines (with their continuations), prologue marks, prints
# and logs, static_asserts.
SKIP_LINE_RE = re.compile(
    r"^\s*#|DEDARA_PROLOGUE|DEDARA_[A-Z_]*\(|static_assert|printf|fprintf|snprintf|fatal_error|"
    r"\blog_|\bLOG_|std::cerr|std::cout|__LINE__|throw\s"
)


def skipped_lines(src: str, toks: list[Tok]) -> set[int]:
    skip: set[int] = set()
    lines = src.split("\n")
    cont = False
    for i, text in enumerate(lines, 1):
        if cont or SKIP_LINE_RE.search(text):
            skip.add(i)
        cont = (cont or text.lstrip().startswith("#")) and text.rstrip().endswith("\\")
    # A statement that prints, logs or asserts statically spreads over lines: skip it whole.
    stmt_start = 0
    for i, t in enumerate(toks):
        if t.kind == "op" and t.text in (";", "{", "}"):
            stmt = toks[stmt_start:i + 1]
            if any(x.line in skip and x.kind == "id" and SKIP_LINE_RE.search(x.text) for x in stmt):
                skip.update(range(stmt[0].line, t.line + 1))
            stmt_start = i + 1
    return skip


TEMPLATE_HEADS = {
    "static_cast", "reinterpret_cast", "const_cast", "bit_cast", "array", "vector", "span",
    "template", "unique_ptr", "shared_ptr", "optional", "pair", "tuple", "function", "map",
    "unordered_map", "set", "numeric_limits", "atomic", "lock_guard", "unique_lock",
    "scoped_lock", "is_same_v", "enable_if_t", "make_unique", "make_shared", "get",
    "variant", "string_view", "basic_string", "initializer_list", "bitset", "deque",
    "remove_cvref_t", "underlying_type_t", "conditional_t", "integral_constant", "hash",
    "less", "greater", "decltype", "sizeof", "rd", "wr", "load", "store", "read", "write",
    "as", "cast", "field", "value",
}
TYPE_WORDS = {
    "int", "unsigned", "signed", "char", "short", "long", "float", "double", "bool", "void",
    "const", "auto", "size_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t",
    "int16_t", "int32_t", "int64_t", "std", "typename", "class", "struct", "ptrdiff_t",
    "uintptr_t", "intptr_t",
}


def template_brackets(toks: list[Tok]) -> set[int]:
    """Indices of < and > tokens that open or close template argument lists."""
    out: set[int] = set()
    for i, t in enumerate(toks):
        if t.kind != "op" or t.text != "<" or i == 0:
            continue
        prev = toks[i - 1]
        nxt = toks[i + 1] if i + 1 < len(toks) else None
        is_tmpl = prev.kind == "id" and (
            prev.text in TEMPLATE_HEADS or prev.text.endswith("_t") or prev.text.endswith("_cast")
            or (nxt is not None and nxt.kind == "id" and nxt.text in TYPE_WORDS)
        )
        if not is_tmpl:
            # A < whose matching > comes on the same line with only names, numbers and type
            # marks between is a template list too (Foo<Bar, 3>).
            depth = 1
            j = i + 1
            while j < len(toks) and toks[j].line == t.line:
                x = toks[j]
                if x.kind == "op" and x.text == "<":
                    depth += 1
                elif x.kind == "op" and x.text in (">", ">>"):
                    depth -= 1 if x.text == ">" else 2
                    if depth <= 0:
                        is_tmpl = prev.kind == "id"
                        break
                elif not (x.kind in ("id", "num") or x.text in ("::", ",", "*", "&")):
                    break
                j += 1
        if not is_tmpl:
            continue
        out.add(i)
        depth = 1
        j = i + 1
        paren = 0
        while j < len(toks) and depth > 0:
            x = toks[j]
            if x.text in ("(", "["):
                paren += 1
            elif x.text in (")", "]"):
                paren -= 1
                if paren < 0:
                    break
            elif paren == 0 and x.text == "<":
                depth += 1
                out.add(j)
            elif paren == 0 and x.text == ">":
                depth -= 1
                out.add(j)
            elif paren == 0 and x.text == ">>":
                depth -= 2
                out.add(j)
            elif paren == 0 and x.text in (";", "{", "&&", "||"):
                break
            j += 1
    return out


# ---------------------------------------------------------------------------------------
# Mutation sites


@dataclass
class Mutant:
    file: str
    line: int
    kind: str
    start: int
    end: int
    original: str
    replacement: str
    status: str = ""
    note: str = ""
    seconds: float = 0.0
    col: int = 0

    @property
    def key(self) -> str:
        return f"{self.file}:{self.line}:{self.col}\t{self.kind}\t{show(self.original)}\t{show(self.replacement)}"


def show(text: str) -> str:
    text = " ".join(text.split())
    return text if len(text) <= 100 else text[:97] + "..."


INDEX_WORDS = re.compile(r"side|slot|player|port|fighter|team|cpu|human|winner|loser|opponent|pad|cont", re.I)
SIGN_PAIRS = {
    "s32": "u32", "u32": "s32", "s16": "u16", "u16": "s16", "s8": "u8", "u8": "s8",
    "int32_t": "uint32_t", "uint32_t": "int32_t", "int16_t": "uint16_t", "uint16_t": "int16_t",
    "int8_t": "uint8_t", "uint8_t": "int8_t", "int64_t": "uint64_t", "uint64_t": "int64_t",
}
CMP_SWAP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}
EQ_SWAP = {"==": "!=", "!=": "=="}
ARITH_SWAP = {"+": "-", "-": "+", "+=": "-=", "-=": "+="}
LOGIC_SWAP = {"&&": "||", "||": "&&"}
BITOP_SWAP = {"&": "|", "|": "&", "&=": "|=", "|=": "&="}
BOOL_SWAP = {"true": "false", "false": "true"}
INCDEC_SWAP = {"++": "--", "--": "++"}
ASSIGN_OPS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
# Words after which a + - & | is unary or part of a type, not a binary operator.
NOT_OPERAND_WORDS = {"return", "case", "co_return", "co_yield", "throw", "else", "do", "operator", "sizeof", "new",
                     "delete", "const", "volatile", "auto", "typename", "class", "struct"}
STOP_WORDS = {"if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype", "static_assert",
              "catch", "new", "delete", "case", "constexpr", "noexcept", "alignas", "requires"}


def match_close(toks: list[Tok], i: int) -> int:
    """Index of the bracket closing the one at i, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    open_t = toks[i].text
    close_t = pairs[open_t]
    depth = 0
    for j in range(i, len(toks)):
        if toks[j].text == open_t:
            depth += 1
        elif toks[j].text == close_t:
            depth -= 1
            if depth == 0:
                return j
    return -1


def match_open(toks: list[Tok], i: int) -> int:
    pairs = {")": "(", "]": "[", "}": "{"}
    close_t = toks[i].text
    open_t = pairs[close_t]
    depth = 0
    for j in range(i, -1, -1):
        if toks[j].text == close_t:
            depth += 1
        elif toks[j].text == open_t:
            depth -= 1
            if depth == 0:
                return j
    return -1


def format_num(text: str, delta: int) -> str | None:
    m = re.fullmatch(r"(0[xX])([0-9a-fA-F']+)([uUlL]*)", text)
    if m:
        digits = m.group(2).replace("'", "")
        v = int(digits, 16) + delta
        if v < 0:
            return None
        upper = any(c in "ABCDEF" for c in digits)
        s = format(v, "X" if upper else "x").rjust(len(digits), "0")
        return m.group(1) + s + m.group(3)
    m = re.fullmatch(r"(\d[\d']*)([uUlL]*)", text)
    if m:
        v = int(m.group(1).replace("'", "")) + delta
        if v < 0:
            return None
        return str(v) + m.group(2)
    m = re.fullmatch(r"(\d[\d']*\.?[\d']*|\.\d[\d']*)([eE][+-]?\d+)?([fFlL]?)", text)
    if m:
        try:
            v = float((m.group(1) + (m.group(2) or "")).replace("'", "")) + delta
        except ValueError:
            return None
        s = repr(v)
        if "e" not in s and "." not in s:
            s += ".0"
        return s + m.group(3)
    return None


# Words that open a statement which is no expression statement: a declaration, a jump, a
# control statement or a label. Those are not dropped (most would not build, and a dropped
# jump or control statement is what the other kinds change).
NOT_EXPR_START = (TYPE_WORDS - {"std"}) | {
    "return", "break", "continue", "goto", "case", "default", "using", "typedef", "static_assert", "if", "for",
    "while", "do", "switch", "try", "catch", "else", "throw", "co_return", "co_yield", "co_await", "namespace",
    "enum", "union", "template", "friend", "extern", "static", "constexpr", "consteval", "constinit", "volatile",
    "thread_local", "inline", "register", "public", "private", "protected", "explicit", "virtual", "asm",
}
CONTROL_WORDS = {"if", "for", "while", "switch", "catch"}


def statements(code: list[Tok], tmpl: set[int]) -> list[tuple[int, int]]:
    """The expression statements inside function bodies, as (first, last) token indices, the
    last being the statement's ;. A statement counts when it assigns, steps, calls or
    deletes; declarations, jumps, control statements and (void) marks do not."""
    # Each open brace: its kind ("code" a function or control body, "lambda" a lambda's
    # body, "data" a class, namespace, enum or initializer), the paren depth it opened at
    # and the first token of the statement being read in it (None between statements).
    stack: list[list] = [["data", 0, None]]
    paren_open: list[int] = []
    out: list[tuple[int, int]] = []

    def control_paren(close: int) -> bool:
        o = match_open(code, close)
        return o > 0 and (code[o - 1].text in CONTROL_WORDS or
                          (code[o - 1].text == "constexpr" and o > 1 and code[o - 2].text == "if"))

    for j, t in enumerate(code):
        top = stack[-1]
        depth = len(paren_open)
        in_code = top[0] in ("code", "lambda") and top[1] == depth
        if t.text in ("(", "["):
            if in_code and top[2] is None:
                top[2] = j
            paren_open.append(j)
            continue
        if t.text in (")", "]"):
            if paren_open:
                paren_open.pop()
            top = stack[-1]
            if (t.text == ")" and top[0] in ("code", "lambda") and top[1] == len(paren_open) and top[2] is not None
                    and j + 1 < len(code) and code[j + 1].text not in ("{", ";") and control_paren(j)):
                # A control statement's body without braces: it starts after the ).
                top[2] = None
            continue
        if t.text == "{":
            prev = code[j - 1].text if j > 0 else ";"
            if top[0] == "data":
                kind = "code" if prev in (")", "const", "noexcept", "override", "final", "mutable") else "data"
            elif prev == ")":
                kind = "code" if control_paren(j - 1) else "lambda"
            elif prev in ("]", "mutable", "noexcept"):
                kind = "lambda"
            elif prev in ("else", "do", "try", ";", "{", "}", ":"):
                kind = "code"
            else:
                kind = "data"
            if kind == "code" and in_code:
                top[2] = None
            stack.append([kind, depth, None])
            continue
        if t.text == "}":
            if len(stack) > 1:
                kind = stack.pop()[0]
                parent = stack[-1]
                if kind == "code" and parent[0] in ("code", "lambda") and parent[1] == depth:
                    parent[2] = None
            continue
        if not in_code:
            continue
        if top[2] is None:
            if t.text in (";", "else"):
                continue
            top[2] = j
        first = top[2]
        if t.text == ":" and code[first].text in ("case", "default"):
            top[2] = None
            continue
        if t.text != ";":
            continue
        top[2] = None
        if is_expression_statement(code, tmpl, first, j):
            out.append((first, j))
    return out


def is_expression_statement(code: list[Tok], tmpl: set[int], a: int, b: int) -> bool:
    head = code[a]
    if head.text in NOT_EXPR_START:
        return False
    if head.text == "(" and a + 2 < b and code[a + 1].text == "void" and code[a + 2].text == ")":
        return False  # a (void) mark: nothing to drop
    if head.text == "delete":
        return True
    # A declaration: two names in a row (Type name, Type::Sub name), a name after a
    # template's > or after a type's * or & before the first = ( [ or {.
    for k in range(a, b):
        x = code[k]
        if x.text in ("(", "[", "{") or x.text in ASSIGN_OPS:
            break
        nxt = code[k + 1]
        if nxt.kind == "id" and nxt.text not in ("const", "volatile"):
            if x.kind == "id" and x.text not in ("delete", "new"):
                return False
            if x.text == ">" and k in tmpl:
                return False
            if x.text in ("*", "&", "&&") and k > a and (code[k - 1].kind == "id" or (k - 1) in tmpl):
                return False
    # Something it does: an assignment, a step or a call.
    return any(code[k].text in ASSIGN_OPS or code[k].text in ("++", "--", "(") for k in range(a, b))


def flipped_bits(text: str) -> list[str]:
    """The constant with one of its bits flipped, for each bit up to one above its highest
    (32 bits at most for a 32-bit value), in its own notation."""
    m = re.fullmatch(r"(0[xX])([0-9a-fA-F']+)([uUlL]*)", text)
    d = re.fullmatch(r"(\d[\d']*)([uUlL]*)", text) if not m else None
    if m:
        digits = m.group(2).replace("'", "")
        v = int(digits, 16)
    elif d and not (len(d.group(1)) > 1 and d.group(1).startswith("0")):
        v = int(d.group(1).replace("'", ""))
    else:
        return []
    width = v.bit_length()
    bits = width + 1 if width < 32 else min(width, 64)
    out = []
    for b in range(bits):
        r = v ^ (1 << b)
        if m:
            upper = any(c in "ABCDEF" for c in digits)
            out.append(m.group(1) + format(r, "X" if upper else "x").rjust(len(digits), "0") + m.group(3))
        else:
            out.append(str(r) + d.group(2))
    return out


def find_sites(rel: str, src: str) -> list[Mutant]:
    toks = tokenize(src)
    code = [t for t in toks if t.kind != "str"]
    skip = skipped_lines(src, toks)
    tmpl = template_brackets(code)
    sites: list[Mutant] = []

    def add(kind, a: Tok, b: Tok, repl):
        if a.line in skip:
            return
        orig = src[a.start:b.end]
        if orig != repl:
            sites.append(Mutant(rel, a.line, kind, a.start, b.end, orig, repl))

    # Array sizes: a number alone in [] right after a declared name (a name after a type or
    # after another []), and the sizes in std::array<T, N>.
    array_size: set[int] = set()
    for i, t in enumerate(code):
        if t.text == "[" and i >= 2 and i + 2 < len(code) and code[i + 2].text == "]":
            before = code[i - 1]
            declared = before.kind == "id" and (
                code[i - 2].kind == "id" or code[i - 2].text in ("*", "&", ">", "]"))
            if declared and code[i - 2].text not in ("return", "case", "else", "do"):
                array_size.add(i + 1)
        if t.kind == "op" and t.text == "<" and i in tmpl and i > 0 and code[i - 1].text in ("array", "bitset", "span"):
            j = i + 1
            while j < len(code) and j not in tmpl:
                if code[j].kind == "num":
                    array_size.add(j)
                j += 1
    # Enumerator values and alignas/bit-field widths are left alone as well.
    in_enum_depth = []
    for i, t in enumerate(code):
        if t.text == "enum":
            j = i
            while j < len(code) and code[j].text not in ("{", ";"):
                j += 1
            if j < len(code) and code[j].text == "{":
                k = match_close(code, j)
                for x in range(j, k if k > 0 else j):
                    if code[x].kind == "num":
                        array_size.add(x)
        if t.text == "alignas" and i + 1 < len(code) and code[i + 1].text == "(":
            k = match_close(code, i + 1)
            for x in range(i + 1, k if k > 0 else i + 1):
                array_size.add(x)
        if t.text == "template" and i + 1 < len(code) and code[i + 1].text == "<":
            j = i + 1
            while j < len(code) and code[j].text != ">":
                array_size.add(j)
                j += 1
    del in_enum_depth

    def operand_before(i: int) -> bool:
        """Whether an operand ends right before code[i] (so a + - & | there is binary)."""
        prev = code[i - 1] if i > 0 else None
        return prev is not None and (
            prev.kind == "num" or prev.text in (")", "]")
            or (prev.kind == "id" and prev.text not in NOT_OPERAND_WORDS and prev.text not in TYPE_WORDS))

    def beside_string(t: Tok) -> bool:
        before = src[max(0, t.start - 80):t.start].rstrip()
        after = src[t.end:t.end + 80].lstrip()
        return before.endswith('"') or after.startswith(('"', 'R"', 'u8"'))

    def binary_between_spaces(i: int) -> bool:
        """An & or && written between spaces after an operand: &x, T& x and T&& x are no
        operations."""
        t = code[i]
        spaced = t.start > 0 and src[t.start - 1] in " \t\n" and t.end < len(src) and src[t.end] in " \t\n"
        return spaced and operand_before(i)

    for i, t in enumerate(code):
        # num and idx
        if t.kind == "num" and i not in array_size:
            prev = code[i - 1] if i > 0 else None
            nxt = code[i + 1] if i + 1 < len(code) else None
            if prev is not None and prev.text == "#":
                continue
            is_index = False
            if t.text in ("0", "1", "0u", "1u", "0U", "1U"):
                if prev is not None and nxt is not None and prev.text == "[" and nxt.text == "]":
                    is_index = True
                else:
                    # A 0 or 1 beside a name of a side, slot or player: side == 1, player = 0,
                    # (slot, 1).
                    near = code[max(0, i - 3):i + 3]
                    if any(x.kind == "id" and INDEX_WORDS.search(x.text) for x in near):
                        is_index = True
            if is_index:
                other = {"0": "1", "1": "0"}[t.text[0]] + t.text[1:]
                add("idx", t, t, other)
            else:
                for delta in (1, -1):
                    r = format_num(t.text, delta)
                    if r is not None:
                        add("num", t, t, r)
        # cmp
        if t.kind == "op" and t.text in CMP_SWAP and i not in tmpl:
            if t.text in ("<", ">") and i > 0 and code[i - 1].text == "operator":
                continue
            add("cmp", t, t, CMP_SWAP[t.text])
        # sign: a cast on a line that compares
        if t.kind == "id" and t.text in SIGN_PAIRS:
            line_toks = [x for x in code if x.line == t.line]
            compares = any(x.text in CMP_SWAP and code.index(x) not in tmpl for x in line_toks)
            is_cast = (i + 1 < len(code) and code[i + 1].text == "(" and t.text in ("s32", "u32", "s16", "u16", "s8", "u8")) or (
                i > 0 and code[i - 1].text == "<" and (i - 1) in tmpl and i > 1 and code[i - 2].text.endswith("_cast")) or (
                i > 0 and code[i - 1].text == "(" and i + 1 < len(code) and code[i + 1].text == ")")
            if compares and is_cast:
                add("sign", t, t, SIGN_PAIRS[t.text])
        # cond: drop the left or the right operand of && / || (T&& x is a reference)
        if t.kind == "op" and (t.text == "||" or (t.text == "&&" and binary_between_spaces(i))):
            stops_left = {"(", "[", "{", ",", ";", "?", ":", "=", "return", "||"}
            stops_right = {")", "]", "}", ",", ";", "?", ":", "||"}
            if t.text == "&&":
                stops_left |= {"&&"}
                stops_right |= {"&&"}
            # left operand
            j = i - 1
            while j >= 0:
                x = code[j]
                if x.text in (")", "]"):
                    j = match_open(code, j) - 1
                    continue
                if x.text in stops_left or (x.kind == "op" and x.text.endswith("=") and x.text not in ("==", "!=", "<=", ">=")):
                    break
                j -= 1
            a = j + 1
            # right operand
            j = i + 1
            while j < len(code):
                x = code[j]
                if x.text in ("(", "["):
                    j = match_close(code, j) + 1
                    if j <= 0:
                        break
                    continue
                if x.text in stops_right:
                    break
                j += 1
            b = j - 1
            if a < i < b and a >= 0 and b < len(code) and code[a].line not in skip:
                left = src[code[a].start:code[i - 1].end]
                right = src[code[i + 1].start:code[b].end]
                whole = src[code[a].start:code[b].end]
                sites.append(Mutant(rel, t.line, "cond", code[a].start, code[b].end, whole, left))
                sites.append(Mutant(rel, t.line, "cond", code[a].start, code[b].end, whole, right))
        # if: forced true or false
        if t.kind == "id" and t.text == "if" and i + 1 < len(code) and code[i + 1].text == "(":
            if i > 0 and code[i - 1].text == "#":
                continue
            k = match_close(code, i + 1)
            if k <= i + 2:
                continue
            inner = code[i + 2:k]
            if any(x.text == ";" for x in inner) or any(x.text == "auto" for x in inner):
                continue
            if any(x.text in ("=",) for x in inner):  # an assignment inside the condition
                continue
            if code[i + 2].line in skip:
                continue
            orig = src[code[i + 2].start:code[k - 1].end]
            for r in ("true", "false"):
                sites.append(Mutant(rel, t.line, "if", code[i + 2].start, code[k - 1].end, orig, r))
        # eq, arith, logic, bitop, bool, incdec: one operator or value for its counterpart
        if t.kind == "op" and i not in tmpl and not (i > 0 and code[i - 1].text == "operator"):
            if t.text in EQ_SWAP:
                add("eq", t, t, EQ_SWAP[t.text])
            elif t.text in ARITH_SWAP and (operand_before(i) or t.text.endswith("=")) and not beside_string(t):
                # (text + "literal" joins strings: a - there does not build)
                add("arith", t, t, ARITH_SWAP[t.text])
            elif t.text in LOGIC_SWAP and (t.text == "||" or binary_between_spaces(i)):
                add("logic", t, t, LOGIC_SWAP[t.text])
            elif t.text in BITOP_SWAP and (binary_between_spaces(i) if t.text == "&" else operand_before(i)):
                add("bitop", t, t, BITOP_SWAP[t.text])
            elif t.text in INCDEC_SWAP:
                add("incdec", t, t, INCDEC_SWAP[t.text])
        if t.kind == "id" and t.text in BOOL_SWAP:
            add("bool", t, t, BOOL_SWAP[t.text])
        # bit: one bit of an address or offset (a hexadecimal constant, or a number added
        # to or taken from an address)
        if t.kind == "num" and i not in array_size and not (i > 0 and code[i - 1].text == "#"):
            prev = code[i - 1] if i > 0 else None
            is_hex = t.text[:2] in ("0x", "0X")
            after_offset_op = prev is not None and prev.text in ("+", "-", "+=", "-=") and i > 1 and (
                code[i - 2].kind in ("id", "num") or code[i - 2].text in (")", "]")
                or prev.text.endswith("="))
            if is_hex or after_offset_op:
                for r in flipped_bits(t.text):
                    add("bit", t, t, r)
        # swap: two neighbouring arguments of a call
        if t.kind == "id" and t.text not in STOP_WORDS and t.text not in TYPE_WORDS and i + 1 < len(code) and code[i + 1].text == "(":
            if i > 0 and (code[i - 1].kind == "id" and code[i - 1].text not in ("return", "else", "case", "co_return")
                          and code[i - 1].text not in ("::",)):
                # A declaration (type name(...)), not a call.
                if code[i - 1].text not in ("return",):
                    continue
            if i > 0 and code[i - 1].text in (">", "*", "&") and (i - 1) in tmpl:
                continue
            k = match_close(code, i + 1)
            if k < 0 or t.line in skip:
                continue
            # The arguments at depth 0.
            args = []
            start = i + 2
            j = i + 2
            while j < k:
                x = code[j]
                if x.text in ("(", "[", "{"):
                    j = match_close(code, j) + 1
                    continue
                if x.text == "<" and j in tmpl:
                    while j < k and not (code[j].text in (">", ">>") and j in tmpl):
                        j += 1
                    j += 1
                    continue
                if x.text == ",":
                    args.append((start, j - 1))
                    start = j + 1
                j += 1
            if start <= k - 1:
                args.append((start, k - 1))
            if len(args) < 2 or any(a > b for a, b in args):
                continue
            if any(code[x].line in skip for a, b in args for x in (a, b)):
                continue
            for n in range(len(args) - 1):
                (a1, b1), (a2, b2) = args[n], args[n + 1]
                t1 = src[code[a1].start:code[b1].end]
                t2 = src[code[a2].start:code[b2].end]
                if t1 == t2:
                    continue
                # rdram and ctx are where every routine's state lives: swapping them does not build.
                if t1 in ("rdram", "ctx") or t2 in ("rdram", "ctx"):
                    continue
                orig = src[code[a1].start:code[b2].end]
                between = src[code[b1].end:code[a2].start]
                sites.append(Mutant(rel, code[a1].line, "swap", code[a1].start, code[b2].end, orig, t2 + between + t1))
    # stmt: an expression statement dropped (an empty statement in its place)
    for a, b in statements(code, tmpl):
        if any(ln in skip for ln in range(code[a].line, code[b].line + 1)):
            continue
        sites.append(Mutant(rel, code[a].line, "stmt", code[a].start, code[b].end, src[code[a].start:code[b].end], ";"))
    # Drop duplicates (a site found twice).
    seen = set()
    out = []
    for m in sites:
        m.col = m.start - src.rfind("\n", 0, m.start)
        k = (m.start, m.end, m.replacement)
        if k not in seen:
            seen.add(k)
            out.append(m)
    return out


def choose(rel: str, src: str, seed: int, count: int) -> list[Mutant]:
    """count mutants of the file, drawn from its sites with a generator seeded by the seed
    and the file's path; the kinds are taken in turn so that one file gets several kinds."""
    sites = find_sites(rel, src)
    digest = hashlib.sha256(f"{seed}:{rel}".encode()).digest()
    rng = random.Random(int.from_bytes(digest[:8], "little"))
    by_kind: dict[str, list[Mutant]] = {}
    for m in sites:
        by_kind.setdefault(m.kind, []).append(m)
    kinds = [k for k in KINDS if k in by_kind]
    rng.shuffle(kinds)
    chosen: list[Mutant] = []
    used_lines: set[int] = set()
    while len(chosen) < count and kinds:
        for k in list(kinds):
            if len(chosen) >= count:
                break
            pool = [m for m in by_kind[k] if m.line not in used_lines] or by_kind[k]
            m = pool[rng.randrange(len(pool))]
            by_kind[k].remove(m)
            if not by_kind[k]:
                kinds.remove(k)
            chosen.append(m)
            used_lines.add(m.line)
    chosen.sort(key=lambda m: (m.line, m.start))
    return chosen


# ---------------------------------------------------------------------------------------
# Running


def area_of(rel: str) -> str:
    for prefix, area in AREA_BY_PREFIX:
        if rel.startswith(prefix):
            return area
    parts = rel.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def tests_for(rel: str, given: list[str]) -> list[tuple[str, list[str]]]:
    specs = given
    if not specs:
        for prefix, targets, _, _ in TESTS_BY_PREFIX:
            if rel.startswith(prefix):
                area = rel[len(prefix):].split("/")[0]
                specs = [t.format(area=area) for t in targets]
                break
    out = []
    for s in specs:
        target, _, args = s.partition(":")
        out.append((target, shlex.split(args)))
    return out


def area_first(rel: str) -> bool:
    return any(rel.startswith(prefix) and quick for prefix, _, quick, _ in TESTS_BY_PREFIX)


def test_env(rel: str) -> dict:
    for prefix, _, _, env in TESTS_BY_PREFIX:
        if rel.startswith(prefix):
            return env
    return {}


class Workers:
    """Private copies of the tree, each with a build folder, handed out to one mutant at a time."""

    def __init__(self, work: Path, jobs: int, cmake_args: list[str]):
        self.work = work
        self.jobs = jobs
        self.cmake_args = cmake_args
        self.free: list[int] = list(range(jobs))
        self.lock = threading.Lock()
        self.cond = threading.Condition(self.lock)
        self.procs: set[subprocess.Popen] = set()
        self.stopping = False
        self.object_cache: dict[tuple[int, str], list[tuple[str, str]]] = {}

    def tree(self, n: int) -> Path:
        return self.work / f"tree{n}"

    def build_dir(self, n: int) -> Path:
        return self.work / f"tree{n}" / "build"

    def env(self, n: int) -> dict:
        env = dict(os.environ)
        env.setdefault("CCACHE_DIR", str(Path.home() / ".cache/ccache"))
        env.setdefault("CCACHE_MAXSIZE", "5G")
        env["CCACHE_BASEDIR"] = str(self.tree(n))
        env["CCACHE_NOHASHDIR"] = "1"
        return env

    def sync(self, n: int) -> None:
        """Brings copy n up to the real tree (tracked and untracked files, no build folders)."""
        dst = self.tree(n)
        dst.mkdir(parents=True, exist_ok=True)
        files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                               check=True, capture_output=True).stdout.decode().split("\0")
        for f in files:
            if not f or f.startswith("build"):
                continue
            s = ROOT / f
            d = dst / f
            if not s.is_file():
                continue
            try:
                if d.is_file() and d.stat().st_size == s.stat().st_size and d.read_bytes() == s.read_bytes():
                    continue
            except OSError:
                pass
            d.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(s, d)  # a new time: ninja rebuilds what a stopped run left mutated

    def run(self, cmd, n: int, timeout: float | None = None, cwd=None) -> tuple[int, str]:
        p = subprocess.Popen(cmd, cwd=cwd or self.tree(n), env=self.env(n), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, start_new_session=True)
        with self.lock:
            self.procs.add(p)
        try:
            out, _ = p.communicate(timeout=timeout)
            return p.returncode, out.decode(errors="replace")
        except subprocess.TimeoutExpired:
            kill_group(p)
            p.communicate()
            return -999, "timeout"
        finally:
            with self.lock:
                self.procs.discard(p)

    def configure(self, n: int) -> None:
        b = self.build_dir(n)
        if (b / "build.ninja").exists():
            return
        rc, out = self.run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                            *self.cmake_args], n)
        if rc != 0:
            raise SystemExit(f"mutate: configuring {self.tree(n)} failed:\n{out[-3000:]}")

    def objects(self, n: int, rel: str, targets: list[str]) -> list[tuple[str, str]]:
        """The objects (and their compile commands) built from rel for the targets."""
        key = (n, rel)
        if key not in self.object_cache:
            found: dict[str, str] = {}
            for target in targets:
                rc, out = self.run(["ninja", "-C", "build", "-t", "commands", target], n)
                if rc != 0:
                    continue
                for line in out.splitlines():
                    if " -c " in line and (line.endswith(" ../" + rel) or line.endswith("/" + rel)):
                        mo = re.search(r" -o (\S+)", line)
                        if mo:
                            found[mo.group(1)] = line
            self.object_cache[key] = sorted(found.items())
        return self.object_cache[key]

    def archives(self, n: int, objs: list[str]) -> list[Path]:
        """The static libraries and the programs (a build tool, say) built from the objects."""
        out: list[Path] = []
        for o in objs:
            rc, text = self.run(["ninja", "-C", "build", "-t", "query", o], n)
            if rc != 0:
                continue
            section = ""
            for line in text.splitlines():
                if line.strip().endswith(":") and line.startswith("  "):
                    section = line.strip()
                elif section == "outputs:" and (line.strip().endswith(".a") or "." not in Path(line.strip()).name):
                    out.append(self.build_dir(n) / line.strip())
        return out

    def acquire(self) -> int:
        with self.cond:
            while not self.free:
                self.cond.wait()
            return self.free.pop()

    def release(self, n: int) -> None:
        with self.cond:
            self.free.append(n)
            self.cond.notify()

    def stop(self) -> None:
        with self.lock:
            self.stopping = True
            procs = list(self.procs)
        for p in procs:
            kill_group(p)


def kill_group(p: subprocess.Popen) -> None:
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def program_path(build: Path, target: str) -> Path | None:
    for p in build.rglob(target):
        if p.is_file() and os.access(p, os.X_OK):
            return p
    return None


# Test programs --wide leaves out: the runs of the whole game take minutes each, and the
# kit's own tests test no program code.
WIDE_SKIP = re.compile(r"^test_(e2e.*|translated_os|testkit)$")
# Programs of the wide stage that failed twice without any mutant (a loaded machine can make
# a timed test fail): left out of the run, with a line.
WIDE_FAILING: set[str] = set()


def wide_programs(build: Path, own: list[str]) -> list[str]:
    """Every test program of the build (its ninja targets named test_*) but the folder's own
    and those WIDE_SKIP leaves out."""
    rc = subprocess.run(["ninja", "-C", str(build), "-t", "targets", "all"], capture_output=True, text=True)
    names = set()
    for line in rc.stdout.splitlines():
        target = line.split(":", 1)[0].strip()
        name = Path(target).name
        if name.startswith("test_") and "." not in name and "/" in target and target.startswith("tests/"):
            names.add((name, target))
    return sorted(t for n, t in names if n not in own and not WIDE_SKIP.match(n) and n not in WIDE_FAILING)


SUITE_RE = re.compile(r"\b(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,")
INSTANCE_RE = re.compile(r"\bINSTANTIATE_(?:TEST_SUITE|TYPED_TEST_SUITE)_P\s*\(\s*(\w+)\s*,\s*(\w+)")


def quick_filter(rel: str) -> str | None:
    """A gtest filter of the tests in the test folder that mirrors the file's folder
    (tests/translated/audio for translated/audio/...), or None when there is none."""
    parts = rel.split("/")
    if len(parts) < 3:
        return None
    folder = ROOT / "tests" / parts[0] / parts[1]
    if not folder.is_dir():
        return None
    pats: set[str] = set()
    for f in sorted(folder.rglob("*.cpp")):
        text = f.read_text(errors="replace")
        for suite in SUITE_RE.findall(text):
            pats.add(f"{suite}.*")
            pats.add(f"*/{suite}.*")
        for prefix, suite in INSTANCE_RE.findall(text):
            pats.add(f"{prefix}/{suite}.*")
    return ":".join(sorted(pats)) if pats else None


def run_tests(w: Workers, n: int, targets: list[tuple[str, list[str]]], timeout: float,
              extra: list[str], shards: int, env_extra: dict) -> tuple[str, str] | None:
    """Runs each program in shards at once (the tests mostly wait, so this is quicker by
    far); the first failure kills the mutant."""
    for target, args in targets:
        prog = program_path(w.build_dir(n), target)
        if prog is None:
            return "not-built", f"no program {target}"
        procs = []
        for i in range(shards):
            env = w.env(n)
            env.update(env_extra)
            if shards > 1:
                env["GTEST_TOTAL_SHARDS"] = str(shards)
                env["GTEST_SHARD_INDEX"] = str(i)
            p = subprocess.Popen([str(prog), "--gtest_brief=1", "--gtest_fail_fast", *args, *extra],
                                 cwd=prog.parent, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 start_new_session=True)
            procs.append(p)
        with w.lock:
            w.procs.update(procs)
        deadline = time.time() + timeout
        outcome = None
        try:
            outs = {}
            for p in procs:
                try:
                    outs[p] = p.communicate(timeout=max(1.0, deadline - time.time()))[0].decode(errors="replace")
                except subprocess.TimeoutExpired:
                    outcome = ("killed", f"{target} timed out")
                    break
                if p.returncode != 0 and outcome is None:
                    failed = re.findall(r"\[  FAILED  \] (\S+)", outs[p])
                    rc = p.returncode
                    what = failed[0] if failed else (f"exit {rc}" if rc > 0 else f"signal {-rc}")
                    outcome = ("killed", f"{target}: {what}")
                    break
        finally:
            for p in procs:
                if p.poll() is None:
                    kill_group(p)
                    p.communicate()
            with w.lock:
                w.procs.difference_update(procs)
        if outcome:
            return outcome
    return None


def build_and_test(w: Workers, n: int, rel: str, targets: list[tuple[str, list[str]]], timeout: float,
                   build_jobs: int, quick: bool, shards: int) -> tuple[str, str]:
    names = sorted({t for t, _ in targets})
    rc, out = w.run(["ninja", "-C", "build", f"-j{build_jobs}", *names], n, timeout=1800)
    if rc != 0:
        return "not-built", ""
    # The tests of the file's own area first (most mutants die there), then, for one that
    # lives, every test of the programs.
    filt = quick_filter(rel) if quick and area_first(rel) and not any(a for _, a in targets) else None
    if filt:
        r = run_tests(w, n, targets, timeout, [f"--gtest_filter={filt}"], max(1, shards // 2), test_env(rel))
        if r:
            return r
    return run_tests(w, n, targets, timeout, [], shards, test_env(rel)) or ("survived", "")


def quick_compile(cmd: str) -> str:
    cmd = re.sub(r" -O[0-3s]\b", " -O0", cmd)
    cmd = re.sub(r" -g\b", " -g0", cmd)
    return cmd


def run_baseline(w: Workers, prog: Path, args: list[str], timeout: float, env_extra: dict) -> tuple[int, str]:
    env = w.env(0)
    env.update(env_extra)
    try:
        p = subprocess.run([str(prog), "--gtest_brief=1", *args], cwd=prog.parent, env=env, capture_output=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return -999, f"{prog.name} timed out"
    return p.returncode, (p.stdout + p.stderr).decode(errors="replace")


def apply(src: str, m: Mutant) -> str:
    return src[:m.start] + m.replacement + src[m.end:]


def read_done(path: Path) -> dict[str, str]:
    done = {}
    if path.exists():
        for line in path.read_text().splitlines():
            parts = line.split("\t")
            if len(parts) >= 5 and not line.startswith("#"):
                done["\t".join(parts[:4])] = line
    return done


def summary(lines: list[str]) -> list[str]:
    per: dict[str, dict[str, int]] = {}
    for line in lines:
        parts = line.split("\t")
        if len(parts) < 5 or line.startswith("#"):
            continue
        area = area_of(parts[0].split(":", 1)[0])
        st = parts[4]
        d = per.setdefault(area, {})
        d[st] = d.get(st, 0) + 1
    out = ["# area\tmade\tkilled\tsurvived\tnot-built\tmended\tequivalent\tunreachable"]
    tot = [0] * 7
    for area in sorted(per):
        d = per[area]
        killed = d.get("killed", 0)
        mended = d.get("mended", 0)
        eq = d.get("equivalent", 0)
        un = d.get("unreachable", 0)
        surv = d.get("survived", 0)
        nb = d.get("not-built", 0)
        made = killed + mended + eq + un + surv
        row = [made, killed, surv, nb, mended, eq, un]
        tot = [a + b for a, b in zip(tot, row)]
        out.append("# " + "\t".join([area] + [str(x) for x in row]))
    out.append("# " + "\t".join(["total"] + [str(x) for x in tot]))
    return out


def write_results(path: Path, header: list[str], lines: list[str]) -> None:
    lines = sorted(set(lines), key=sort_key)
    tmp = path.with_suffix(path.suffix + ".tmp")
    tmp.write_text("\n".join(header + lines + ["#"] + summary(lines)) + "\n")
    tmp.replace(path)


def sort_key(line: str):
    f, ln, col = (line.split("\t", 1)[0].split(":") + ["0", "0"])[:3]
    return (f, int(ln) if ln.isdigit() else 0, int(col) if col.isdigit() else 0, line)


def main() -> int:
    ap = argparse.ArgumentParser(description="Seeded mutation run over source files and their tests.",
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("files", nargs="*", help="source files (relative to the tree or absolute)")
    ap.add_argument("--seed", type=int, default=140)
    ap.add_argument("--per-file", type=int, default=3, help="mutants per file (default 3)")
    ap.add_argument("--jobs", type=int, default=6, help="mutants built and tested at once (default 6)")
    ap.add_argument("--build-jobs", type=int, default=2, help="ninja jobs per mutant (default 2)")
    ap.add_argument("--timeout", type=float, default=120, help="seconds a test program may run (default 120)")
    ap.add_argument("--test", action="append", default=[], help="TARGET[:ARGS], instead of the folder's test programs")
    ap.add_argument("--work", type=Path, default=Path(os.environ.get("TMPDIR", "/tmp")) / "bmk-mutate",
                    help="folder of the private copies and their builds")
    ap.add_argument("--out", type=Path, help="results file (default: scripts/mutants/<first area>-<seed>.txt)")
    ap.add_argument("--resume", action="store_true", help="keep the results already in --out and skip those mutants")
    ap.add_argument("--list", action="store_true", help="print the mutants without building anything")
    ap.add_argument("--only", action="append", default=[], help="FILE:LINE or FILE:LINE:COL, run only the mutants on that line")
    ap.add_argument("--no-quick", action="store_true",
                    help="run every test at once, not the tests of the file's own area first")
    ap.add_argument("--shards", type=int, default=6,
                    help="processes each test program is split into, run at once (default 6)")
    ap.add_argument("--no-fast", dest="fast", action="store_false",
                    help="build each mutant as the build does (optimised, with debug information)")
    ap.add_argument("--cmake-arg", action="append", default=[], help="extra argument to configure the copies")
    ap.add_argument("--wide", action="store_true",
                    help="a mutant the folder's programs let live is run by every other test program that links it")
    ap.add_argument("--mark", nargs=3, metavar=("FILE:LINE:COL", "STATUS", "NOTE"),
                    help="set a mutant's status in --out (mended, equivalent, unreachable) with a note saying "
                         "which test kills it or why it stays, and rewrite the summary")
    a = ap.parse_args()

    if a.mark:
        if not a.out or not a.out.exists():
            ap.error("--mark needs --out, the results file")
        loc, status, note = a.mark
        text = a.out.read_text().splitlines()
        header = [l for l in text if l.startswith(("# mutants", "# file:", "# status:"))]
        lines = [l for l in text if l and not l.startswith("#")]
        hits = 0
        for i, l in enumerate(lines):
            parts = l.split("\t")
            if parts[0] == loc or (loc.count(":") == 1 and parts[0].rsplit(":", 1)[0] == loc):
                if status != "mended" and parts[4] in ("killed", "not-built"):
                    print(f"mutate: {loc} is {parts[4]}, left so", file=sys.stderr)
                    hits += 1
                    continue
                lines[i] = "\t".join(parts[:4] + [status, note])
                hits += 1
        if hits == 0:
            ap.error(f"no mutant at {loc} in {a.out}")
        write_results(a.out, header, lines)
        return 0

    rels = []
    for f in a.files:
        p = Path(f)
        p = p.resolve() if p.is_absolute() else (Path.cwd() / p).resolve()
        try:
            rels.append(str(p.relative_to(ROOT)))
        except ValueError:
            ap.error(f"{f} is not inside {ROOT}")
    for o in a.only:
        f = o.split(":", 1)[0]
        if f not in rels:
            rels.append(f)
    if not rels:
        ap.error("no source files given")
    # A file that no test program builds would have every mutant survive unseen.
    untested = [r for r in rels if not tests_for(r, a.test)]
    if untested and not a.list:
        ap.error(f"no test program for {', '.join(untested)}; name one with --test")

    mutants: list[Mutant] = []
    for rel in rels:
        src = (ROOT / rel).read_text()
        ms = choose(rel, src, a.seed, a.per_file)
        if a.only:
            ms = [m for m in ms if any(o in (f"{m.file}:{m.line}", f"{m.file}:{m.line}:{m.col}") for o in a.only)]
        mutants.extend(ms)

    if a.list:
        for m in mutants:
            print(m.key)
        return 0

    out = a.out or ROOT / "scripts" / "mutants" / f"{area_of(rels[0]).replace('/', '-')}-{a.seed}.txt"
    out.parent.mkdir(parents=True, exist_ok=True)
    done = read_done(out) if (a.resume or a.only) else {}
    results: list[str] = list(done.values())
    todo = [m for m in mutants if m.key not in done or a.only]
    if a.only:
        results = [r for r in results if "\t".join(r.split("\t")[:4]) not in {m.key for m in todo}]
    header = [
        f"# mutants of seed {a.seed}, {a.per_file} a file; made by scripts/mutate.py",
        "# file:line:col\tkind\toriginal\tmutant\tstatus\tnote",
        "# status: killed (a test failed on it), survived, not-built (not counted), mended (killed by a "
        "test added since, the note names it), equivalent or unreachable (stays; the note says why)",
    ]
    jobs = max(1, min(a.jobs, len(todo)))
    w = Workers(a.work, jobs, a.cmake_arg)
    lock = threading.Lock()

    in_flight: dict = {}

    def on_signal(signum, frame):
        w.stop()
        with lock:
            for restore in in_flight.values():
                try:
                    restore()
                except OSError:
                    pass
            write_results(out, header, results)
        print(f"\nmutate: stopped; results so far in {out}", file=sys.stderr)
        os._exit(130)

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    t0 = time.time()
    print(f"mutate: {len(todo)} mutants of {len(rels)} files, {jobs} jobs, copies in {a.work}", file=sys.stderr)

    # The copies and their builds; the first one's tests must pass before any mutant counts.
    def prepare(n: int) -> None:
        w.sync(n)
        w.configure(n)
        targets = sorted({t for m in todo for t, _ in tests_for(m.file, a.test)})
        if a.wide:
            targets += wide_programs(w.build_dir(n), targets)
        rc, log = w.run(["ninja", "-C", "build", f"-j{max(2, 12 // jobs)}", *targets], n)
        if rc != 0:
            raise SystemExit(f"mutate: building the tests in {w.tree(n)} failed:\n{log[-3000:]}")

    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        list(ex.map(prepare, range(jobs)))
    for (target, args) in sorted({(t, tuple(ar)) for m in todo for t, ar in tests_for(m.file, a.test)}):
        prog = program_path(w.build_dir(0), target)
        if prog is None:
            raise SystemExit(f"mutate: no test program {target} in {w.build_dir(0)}")
        rc, log = run_baseline(w, prog, args, a.timeout, {k: v for m in todo if tests_for(m.file, a.test)[0][0] == target
                                                          for k, v in test_env(m.file).items()})
        if rc != 0:
            raise SystemExit(f"mutate: {target} fails without any mutant:\n{log[-3000:]}")
    if a.wide:
        own = sorted({t for m in todo for t, _ in tests_for(m.file, a.test)})
        for target in wide_programs(w.build_dir(0), own):
            prog = w.build_dir(0) / target
            for _ in range(2):
                r = run_tests(w, 0, [(prog.name, [])], a.timeout, [], a.shards, {})
                if r is None:
                    break
            if r is not None:
                print(f"mutate: {prog.name} fails twice without any mutant ({r[1]}); the wide stage leaves it out",
                      file=sys.stderr)
                WIDE_FAILING.add(prog.name)
    print(f"mutate: copies ready in {time.time() - t0:.0f} s", file=sys.stderr)

    count = [0]

    def wide_stage(n: int, rel: str, own: list[str]) -> tuple[str, str]:
        """The other test programs built from the file, each linked with the mutant and run; they
        are deleted afterwards, as restore() cannot take back what they linked."""
        build = w.build_dir(n)
        source = str(w.tree(n) / rel)
        linked = []
        for t in wide_programs(build, own):
            rc, text = w.run(["ninja", "-C", "build", "-t", "inputs", t], n)
            if rc == 0 and source in text.splitlines():
                linked.append(t)
        print(f"mutate: {rel}: {len(linked)} other programs link it", file=sys.stderr)
        if not linked:
            return "survived", ""
        try:
            rc, _ = w.run(["ninja", "-C", "build", f"-j{a.build_jobs}", *linked], n, timeout=3600)
            if rc != 0:
                return "survived", "other programs did not build"
            r = run_tests(w, n, [(Path(t).name, []) for t in linked], a.timeout, [], a.shards, {})
        finally:
            for t in linked:
                (build / t).unlink(missing_ok=True)
        return ("killed", "wide: " + r[1]) if (r and r[0] == "killed") else ("survived", "")

    def one(m: Mutant) -> None:
        n = w.acquire()
        path = w.tree(n) / m.file
        original = path.read_text()
        st = path.stat()
        targets = tests_for(m.file, a.test)
        objs = w.objects(n, m.file, [t for t, _ in targets]) if a.fast else []
        saved = {o: ((w.build_dir(n) / o).read_bytes(), (w.build_dir(n) / o).stat())
                 for o, _ in objs if (w.build_dir(n) / o).exists()}
        programs = [p for p in (program_path(w.build_dir(n), t) for t, _ in targets) if p is not None]
        # The static libraries the objects are archived into, and other programs linked from
        # them (the raster tool that test_renderer_raster runs), go too: ninja archives and
        # links them anew from the objects, which it would not do for objects with their old
        # times.
        programs += w.archives(n, [o for o, _ in objs])

        def keep_object_times():
            # The objects keep the times ninja recorded for them (a newer one would have
            # ninja rebuild it from the source), and the programs go, so that ninja links
            # them anew.
            for o, (_, ost) in saved.items():
                os.utime(w.build_dir(n) / o, ns=(ost.st_atime_ns, ost.st_mtime_ns))
            for p in programs:
                p.unlink(missing_ok=True)

        t = time.time()
        def restore():
            path.write_text(original)
            if saved:
                os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
                for o, (data, _) in saved.items():
                    (w.build_dir(n) / o).write_bytes(data)
                keep_object_times()

        with lock:
            in_flight[n] = restore
        try:
            path.write_text(apply(original, m))
            status, note = "", ""
            if objs and len(saved) == len(objs):
                # The mutant's objects built here, unoptimised and without debug information
                # (quicker by far); the source keeps its time, so ninja only links.
                os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
                for o, cmd in objs:
                    rc, _ = w.run(["sh", "-c", quick_compile(cmd)], n, timeout=1800, cwd=w.build_dir(n))
                    if rc != 0:
                        status = "not-built"
                        break
                keep_object_times()
            if not status:
                status, note = build_and_test(w, n, m.file, targets, a.timeout, a.build_jobs, not a.no_quick,
                                              a.shards)
            if status == "survived" and a.wide:
                status, note = wide_stage(n, m.file, [t for t, _ in targets])
        finally:
            with lock:
                in_flight.pop(n, None)
            restore()
            w.release(n)
        m.status, m.note, m.seconds = status, note, time.time() - t
        with lock:
            results.append(f"{m.key}\t{status}\t{note}")
            count[0] += 1
            print(f"[{count[0]}/{len(todo)}] {m.file}:{m.line} {m.kind} {show(m.original)} -> {show(m.replacement)}: "
                  f"{status} {note} ({m.seconds:.0f} s)", file=sys.stderr)
            if count[0] % 3 == 0:
                write_results(out, header, results)

    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        for f in [ex.submit(one, m) for m in todo]:
            f.result()
    write_results(out, header, results)
    print(f"mutate: done in {time.time() - t0:.0f} s; results in {out}", file=sys.stderr)
    print("\n".join(summary(results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
