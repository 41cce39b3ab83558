#!/usr/bin/env python3
"""Prints the functions of the program's code that no program reaches: those only the
tests call (or nothing calls). Run by hand; CI does not run it.

Usage: test_only_functions.py [--build-dir DIR] [--no-build] [--all]

Configures DIR (default build-gc/, beside build/) with every function and object in a
section of its own (-ffunction-sections -fdata-sections, -O0 so that no call is inlined
away), builds the programs the project ships (bmk and raster_spirv_tool), and links each
again with each of the project's libraries taken whole and the linker told to drop and
name every section nothing reaches from the program's entry (--gc-sections
--print-gc-sections). A function whose code was dropped from every program that holds it,
and which no program keeps under the same name (another constructor variant, another
copy), is printed with its source file and the test files that name it:

    renderer/framebuffers/src/framebuffer_store.cpp
        prism::FramebufferStore::advanceFrame()        tests: tests/renderer/framebuffers/...

    ... libraries no program links at all, and the test files that use them ...

The first build takes a few minutes (ccache keeps the objects for the next run); later
runs rebuild what changed. --no-build takes DIR as it is. Inline functions (weak symbols:
those defined in a class or a header, template instances) are left out unless --all is
given: an unreached one is only the copy an unreached caller made, and one that no
project file uses is never compiled at all, so this list does not hold it. Virtual
functions are kept by their class's table and so never show here.
"""
import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ["bmk", "raster_spirv_tool"]
FLAGS = "-ffunction-sections -fdata-sections"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, **kw)


def configure_and_build(build):
    env = dict(os.environ)
    env.setdefault("CCACHE_DIR", os.path.expanduser("~/.cache/ccache"))
    env.setdefault("CCACHE_BASEDIR", ROOT)
    env["CCACHE_NOHASHDIR"] = "1"
    run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
         "-DBMK_BUILD_TESTS=OFF", "-DBMK_BUILD_BENCH=OFF",
         "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0", "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0",
         "-DCMAKE_CXX_FLAGS=" + FLAGS, "-DCMAKE_C_FLAGS=" + FLAGS],
        env=env, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--parallel", str(os.cpu_count() or 2), "--target"]
        + PROGRAMS, env=env, stdout=subprocess.DEVNULL)


def link_command(build, program):
    """The program's link line from Ninja (run in the build folder)."""
    out = run(["ninja", "-C", build, "-t", "commands", program], capture_output=True).stdout
    lines = [l for l in out.splitlines() if " -o " in l and re.search(r"-o \S*\b%s\b" % re.escape(program), l)]
    if not lines:
        sys.exit("no link line for %s" % program)
    return lines[-1]


def project_archive(word, build):
    return word.endswith(".a") and not word.startswith("/usr/") and (
        not os.path.isabs(word) or os.path.abspath(word).startswith(os.path.abspath(build)))


def relink(build, program, out_dir):
    """Links the program again with every project library whole; returns the removed
    sections as (object file, mangled name) and the path of the linked program."""
    line = link_command(build, program)
    # ": && c++ ... -o bmk ... && :", perhaps after a "cd DIR": run only the link itself.
    parts = line.split(" && ")
    cmd = next(p for p in parts if " -o " in p)
    prefix = "".join(p + " && " for p in parts if p.startswith("cd "))
    words = cmd.split(" ")
    target = os.path.join(out_dir, program)
    # Each project library once, whole, where the first of them stood.
    archives = []
    for w in words:
        if project_archive(w, build) and w not in archives:
            archives.append(w)
    result, placed = [], False
    for i, w in enumerate(words):
        if i > 0 and words[i - 1] == "-o":
            result.append(target)
        elif project_archive(w, build):
            if not placed:
                result += ["-Wl,--whole-archive"] + archives + ["-Wl,--no-whole-archive"]
                placed = True
        else:
            result.append(w)
    result += ["-Wl,--gc-sections", "-Wl,--print-gc-sections"]
    proc = subprocess.run(prefix + " ".join(result), shell=True, cwd=build, text=True,
                          capture_output=True)
    if proc.returncode != 0:
        sys.exit("linking %s again failed:\n%s" % (program, proc.stderr[-4000:]))
    removed = []
    # ".text.NAME", or ".text.NAME[GROUP]" for a section of a COMDAT group.
    pat = re.compile(r"removing unused section '\.text\.([^'\[]+)(?:\[[^']*\])?' in file '([^']+)'")
    for l in proc.stderr.splitlines():
        mm = pat.search(l)
        if mm:
            removed.append((mm.group(2), mm.group(1)))
    return removed, target


def demangle(names):
    if not names:
        return {}
    out = run(["c++filt"], input="\n".join(names) + "\n", capture_output=True).stdout
    return dict(zip(names, out.splitlines()))


def kept_names(binary):
    out = run(["nm", "-C", "--defined-only", binary], capture_output=True).stdout
    kept = set()
    for l in out.splitlines():
        parts = l.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TtWw":
            kept.add(parts[2])
    return kept


def weak_symbols(objects):
    """Mangled names defined weak (inline, template) in the given object files."""
    weak = set()
    for chunk in range(0, len(objects), 200):
        out = subprocess.run(["nm", "--defined-only"] + objects[chunk:chunk + 200],
                             text=True, capture_output=True).stdout
        for l in out.splitlines():
            parts = l.split()
            if len(parts) == 3 and parts[1] in "Ww":
                weak.add(parts[2])
    return weak


def source_of(obj, build):
    """The source file of an object the linker names: "x/CMakeFiles/t.dir/src/a.cpp.o" or
    the member of a project library, "x/libt.a(a.cpp.o)", found under x/CMakeFiles/t.dir."""
    m = re.match(r"^(.*)\(([^)]+)\)$", obj)
    if not m:
        rel = os.path.relpath(obj if os.path.isabs(obj) else os.path.join(build, obj), build)
        return re.sub(r"\.o$", "", re.sub(r"CMakeFiles/[^/]+\.dir/", "", rel))
    archive, member = m.group(1), m.group(2)
    arel = os.path.relpath(archive if os.path.isabs(archive) else os.path.join(build, archive), build)
    target = re.sub(r"^lib", "", os.path.basename(arel))[:-2]
    tdir = os.path.join(build, os.path.dirname(arel), "CMakeFiles", target + ".dir")
    found = []
    for dirpath, _, files in os.walk(tdir):
        if member in files:
            rel = os.path.relpath(os.path.join(dirpath, member), build)
            found.append(re.sub(r"\.o$", "", re.sub(r"CMakeFiles/[^/]+\.dir/", "", rel)))
    return " or ".join(sorted(found)) if found else arel + ":" + member


def test_references(name, test_words):
    """Test files that use the function's own name (its last component, without arguments)."""
    base = re.sub(r"\[abi:[^\]]*\]", "", name)
    base = re.sub(r"\(.*$", "", base)
    base = re.sub(r"<.*>$", "", base)
    parts = base.split("::")
    short = parts[-1]
    if len(parts) > 1 and parts[-2] == short:
        short = parts[-2]                     # a constructor: the class's name
    short = short.lstrip("~")
    return test_words.get(short, [])


FOREIGN = ("std", "__gnu_cxx", "nlohmann", "asmjit", "fmt", "operator new", "operator delete")


def foreign(name):
    """A function of a library compiled into a project file: the standard library's and
    other packages' templates, and the C libraries included whole into one source (xxHash,
    stb_image), as "XXH3_round" or "stbi__png_is16"."""
    base = name.split("(", 1)[0]
    while True:
        stripped = re.sub(r"<[^<>]*>", "", base)
        if stripped == base:
            break
        base = stripped
    base = base.split(" ")[-1] if " " in base and not base.startswith("operator") else base
    if base.startswith(("XXH", "stbi", "_GLOBAL__", "__static_init")):
        return True
    return base.split("::")[0] in FOREIGN or base.startswith(FOREIGN[-2:])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build-gc"))
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--all", action="store_true", help="list inline functions too")
    args = ap.parse_args()
    build = os.path.abspath(args.build_dir)
    if not args.no_build:
        configure_and_build(build)
    out_dir = os.path.join(build, "gc-links")
    os.makedirs(out_dir, exist_ok=True)

    removed_by = {}            # (source, mangled) -> programs that dropped it
    kept = set()
    linked_archives = set()
    sources = {}
    for program in PROGRAMS:
        removed, binary = relink(build, program, out_dir)
        kept |= kept_names(binary)
        for w in link_command(build, program).split():
            if project_archive(w, build):
                linked_archives.add(os.path.basename(w))
        for obj, mangled in removed:
            if obj not in sources:
                sources[obj] = source_of(obj, build)
            src = sources[obj]
            removed_by.setdefault((src, mangled), set()).add(program)

    objects = sorted(os.path.join(d, f) for d, _, fs in os.walk(build) for f in fs if f.endswith(".o"))
    weak = set() if args.all else weak_symbols(objects)
    names = demangle(sorted({m for _, m in removed_by}))

    test_words = defaultdict(list)
    for top in ("tests", "bench"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".cpp", ".h", ".hpp", ".inc")):
                    p = os.path.join(dirpath, f)
                    with open(p, encoding="utf-8", errors="replace") as fh:
                        for word in set(re.findall(r"\w+", fh.read())):
                            test_words[word].append(os.path.relpath(p, ROOT))

    by_source = defaultdict(list)
    for (src, mangled), progs in removed_by.items():
        if mangled in weak:
            continue
        name = names.get(mangled, mangled)
        if name in kept or "{lambda" in name or foreign(name):
            continue
        by_source[src].append(name)

    # Test hooks, named so: reset_x_for_tests(), set_y_for_tests(...).
    hooks = {src: [n for n in names_ if "_for_tests" in n.split("(")[0]] for src, names_ in by_source.items()}
    count = 0
    for src in sorted(by_source):
        rest = sorted(set(by_source[src]) - set(hooks[src]))
        if not rest:
            continue
        print(src)
        for name in rest:
            refs = test_references(name, test_words)
            where = ("tests: " + " ".join(sorted(refs)[:3]) + (" ..." if len(refs) > 3 else "")) if refs else "no test names it"
            print("    %-70s %s" % (name, where))
            count += 1
    print("\n%d functions no program reaches" % count)
    named = sorted({n.split("(")[0] for v in hooks.values() for n in v})
    if named:
        print("\nand %d test hooks named for the tests: %s" % (len(named), " ".join(named)))

    # Libraries built for the tests only: no program links them.
    all_archives = set()
    for dirpath, _, files in os.walk(build):
        all_archives |= {f for f in files if f.endswith(".a")}
    targets = run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True).stdout
    all_archives |= {os.path.basename(t.split(":")[0]) for t in targets.splitlines() if t.split(":")[0].endswith(".a")}
    unlinked = sorted(all_archives - linked_archives)
    if unlinked:
        print("\nlibraries no program links: " + " ".join(unlinked))


if __name__ == "__main__":
    main()
