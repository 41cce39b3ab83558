#!/usr/bin/env python3
"""Writes the SPIR-V opcode names of the grammar's core instructions as a C++ table:

    opcode_names.py <spirv.core.grammar.json> <out.inc>

Each line is `{number, "OpName"},`, in ascending number order."""
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    grammar = json.load(f)
names = {}
for instruction in grammar["instructions"]:
    names.setdefault(instruction["opcode"], instruction["opname"])
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("// Generated from the SPIR-V grammar by opcode_names.py.\n")
    for number in sorted(names):
        out.write('{%d, "%s"},\n' % (number, names[number]))
