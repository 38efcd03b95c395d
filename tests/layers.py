#!/usr/bin/env python3
"""The rules of the layers (docs/layers.md) that the include folders of the
build do not enforce by themselves:
- every include is written from the top of the tree: the compiler looks in
  the including file's own folder before the include folders, so a relative
  path ("../archive/format.h") or a bare name ("temp_folder.h") would reach
  past what the target may see;
- platform/ includes no header of the archive reader or of the game;
- outside archive/ only archive/archive.h is included, and archive/internal.h
  only by tools, fuzz targets, tests and benchmarks;
- the platform's core, the archive reader and the game include no SDL
  (SDL's headers lie where every compiler looks);
- the platform's core, the archive reader, its writer, the archive tool and
  the fuzz targets compile and link with no SDL.

The last rule reads the build as CMake describes it, whatever the generator:
the compile lines from compile_commands.json, the link lines from the facts
that cmake/layers.cmake has CMake write (write_layer_facts). Where the build
cannot give them, the test is skipped (exit 77) and says why; the other
rules are checked all the same.

Arguments: the source tree, a build folder of it, and its CMake generator.
"""
import glob
import json
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]*)[">]')

# Compiled with no SDL: the core, the reader, the fuzz targets by folder, and
# the archive writer and tool.
SDL_FREE_FOLDERS = ("platform", "archive", "fuzz")
SDL_FREE_SOURCES = ("tools/archive/main.cpp", "tools/archive/packer.cpp", "tools/archive/writer.cpp")
# Linked with no SDL, and the programs that must be there for the rule to
# mean anything.
SDL_FREE_TARGETS = re.compile(r"^(fuzz-.*|fuzz_support|archive-tool|platform_core|archive|archive_writer)$")
REQUIRED_TARGETS = ("archive-tool", "fuzz-seeds")


def source_files(top):
    """Every C and C++ file of the tree, as a path from the top; build
    folders (in the tree or not, each holds a CMakeCache.txt or CMakeFiles)
    and hidden folders are passed over."""
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith(".") and s != "CMakeFiles"
                               and not os.path.exists(os.path.join(folder, s, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), top)


def includes(top):
    """Every include of the tree: (file, line number, quote or bracket, path, line)."""
    for source in source_files(top):
        with open(os.path.join(top, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if match:
                    yield source, number, match.group(1), match.group(2), line.strip()


def where(include):
    source, number, _, _, line = include
    return f"{source}:{number}: {line}"


def plain_path(path):
    """A path that goes down from where it starts: not absolute, no . or ..
    (through a linked folder of an include folder, "game/../archive/x.h"
    would reach the folder's real neighbour)."""
    return not path.startswith("/") and "\\" not in path and \
        not any(part in ("", ".", "..") for part in path.split("/"))


def include_rules(top):
    """The include rules, each broken one as (what it says, [file:line: text])."""
    broken = {}

    def breaks(rule, include):
        broken.setdefault(rule, []).append(where(include))

    for include in includes(top):
        source, _, quote, path, _ = include
        folder = os.path.dirname(source)
        if quote == '"':
            if not plain_path(path) or not os.path.isfile(os.path.join(top, path)):
                breaks("an include not written from the top of the tree "
                       "(a relative path, a bare name, or . or .. in its path):", include)
            elif folder and os.path.exists(os.path.join(top, folder, path)):
                breaks("an include that the compiler finds beside the including file, "
                       "before the include folders:", include)
        elif not plain_path(path):
            breaks("an include with . or .. in its path:", include)
        if source.startswith("platform/") and path.startswith(("archive/", "game/")):
            breaks("platform/ includes the archive reader or the game:", include)
        if (path.startswith("archive/") and not source.startswith("archive/") and path != "archive/archive.h"
                and not (path == "archive/internal.h" and source.startswith(("tools/", "fuzz/", "tests/", "bench/")))):
            breaks("an archive header other than archive/archive.h (or, in tools, fuzz, tests and bench, "
                   "archive/internal.h):", include)
        if (folder == "platform" or source.startswith(("archive/", "game/"))) and path.startswith("SDL"):
            breaks("SDL included by the platform's core, the archive reader or the game:", include)
    return list(broken.items())


def compile_rule(top, build, generator):
    """Sources that must compile with no SDL and do not, or the reason the
    compile lines cannot be read."""
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(commands):
        return None, f"the compile lines: no {commands} (the generator {generator} writes none)"
    top_path, build_path = os.path.realpath(top), os.path.realpath(build)
    found = []
    with open(commands) as f:
        entries = json.load(f)
    for entry in entries:
        source = os.path.relpath(os.path.realpath(os.path.join(entry["directory"], entry["file"])), top_path)
        line = entry.get("command") or " ".join(entry.get("arguments", []))
        # The folders' own names are no SDL.
        for folder in sorted((top_path, build_path), key=len, reverse=True):
            line = line.replace(folder, "")
        sdl_free = os.path.dirname(source) in SDL_FREE_FOLDERS or source in SDL_FREE_SOURCES
        if sdl_free and "sdl" in line.lower() and source not in found:
            found.append(source)
    return found, None


def read_link_facts(path):
    facts = {}
    with open(path) as f:
        for line in f:
            target, fact, value = line.rstrip("\n").split("\t", 2)
            facts.setdefault(target, {})[fact] = value
    return facts


def link_items(value):
    """The items of a CMake list of link libraries; a private library of a
    static library comes to those who link it as $<LINK_ONLY:...>."""
    for item in value.split(";"):
        if item.startswith("$<LINK_ONLY:") and item.endswith(">"):
            item = item[len("$<LINK_ONLY:"):-1]
        if item:
            yield item


def link_line(target, facts):
    """Every item on the target's link line, each with the chain of targets
    through which it comes, as CMake follows it: what the target links, and
    what each target among those passes on to whoever links it."""
    chains = {}
    waiting = [(item, [target]) for item in link_items(facts[target].get("links", ""))]
    while waiting:
        item, chain = waiting.pop(0)
        if item in chains:
            continue
        chains[item] = chain
        if "interface" in facts.get(item, {}):
            waiting += [(next_item, chain + [item]) for next_item in link_items(facts[item]["interface"])]
    return chains


def link_rule(build):
    """Targets that must link with no SDL and do not, targets that cannot be
    told, or the reason the link facts cannot be read."""
    files = sorted(glob.glob(os.path.join(build, "layers", "links*.txt")))
    if not files:
        return None, f"the link lines: no {build}/layers/links*.txt (written when CMake generates the build)"
    found, unknown = [], []
    for path in files:
        facts = read_link_facts(path)
        for target in REQUIRED_TARGETS:
            if target not in facts:
                found.append(f"{target}: not among the build's targets ({os.path.basename(path)})")
        for target in sorted(t for t in facts if SDL_FREE_TARGETS.match(t) and "links" in facts[t]):
            for item, chain in link_line(target, facts).items():
                if any("sdl" in link.lower() for link in chain[1:]):
                    continue
                through = " -> ".join(chain + [item])
                if "sdl" in item.lower():
                    found.append(through)
                elif "hidden" in facts.get(item, {}):
                    unknown.append(f"{through}, imported in {facts[item]['hidden']}/")
                elif "$<" in item:
                    unknown.append(f"{through}: an expression the facts leave unresolved")
    return (found, unknown), None


def main():
    top, build, generator = sys.argv[1:4]
    broken = include_rules(top)
    skipped = []

    found, reason = compile_rule(top, build, generator)
    if reason:
        skipped.append(reason)
    elif found:
        broken.append(("compiled with SDL:", found))

    result, reason = link_rule(build)
    if reason:
        skipped.append(reason)
    else:
        found, unknown = result
        if found:
            broken.append(("linked with SDL:", sorted(set(found))))
        if unknown:
            # Where the facts cannot see, the guard would let SDL through.
            broken.append(("linked with a library whose own link line the build's facts cannot show "
                           "(import it at the top, or GLOBAL):", sorted(set(unknown))))

    for rule, lines in broken:
        print(f"layers: {rule}")
        for line in lines:
            print(f"  {line}")
    if broken:
        return 1
    if skipped:
        print(f"skipped: missing {' and '.join(skipped)}; every other rule holds")
        return 77
    print("layers: every rule holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
