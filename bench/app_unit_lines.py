#!/usr/bin/env python3
"""The preprocessed size of every unit of the program's parts (src/app): each unit run through the compiler's
preprocessor with its own flags from the build tree's compile_commands.json, its lines counted, largest first.
Parsing what a unit includes is most of its compile, so this is the figure that says how heavy the part headers
are.

    bench/app_unit_lines.py BUILD_DIR [--jobs 6] [--top N] [--headers UNIT] [--launcher CMD]

The first figure leaves out the library's precompiled header (it is parsed once per library): it is what the unit
itself includes. The second is what the unit parses in the real build: preprocessed with the precompiled header,
less that header's own lines, so the headers the precompiled one already holds count nothing.

--headers UNIT also prints, for that one unit, the headers that bring the most lines (each header's own lines in
the preprocessed text, largest first).
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def is_pch(words, i):
    return words[i] == "-include" and i + 1 < len(words) and words[i + 1].endswith("cmake_pch.hxx")


def preprocess_command(entry, with_pch=False, source=None):
    """The unit's compile command with its output and compile step replaced by -E to standard output; the library's
    precompiled header left out unless with_pch; `source` in place of the unit's file."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for i, word in enumerate(words):
        if skip:
            skip = False
            continue
        if word == "-o":
            skip = True
            continue
        if not with_pch and is_pch(words, i):
            skip = True
            continue
        if word in ("-c", "-Winvalid-pch"):
            continue
        if source is not None and word == entry["file"]:
            out += ["-x", "c++", source]
            continue
        out.append(word)
    return out + ["-E"]


def has_pch(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return any(is_pch(words, i) for i in range(len(words)))


LAUNCHER = []  # a command each preprocessor run goes through (--launcher), e.g. one that shares the cores


def preprocessed(entry, with_pch=False, source=None):
    result = subprocess.run(LAUNCHER + preprocess_command(entry, with_pch, source), cwd=entry["directory"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr
    return result.stdout, ""


PCH_LINES = {}  # the precompiled header's own lines, by the command that preprocesses it alone


def pch_key(entry):
    return " ".join(preprocess_command(entry, True, os.devnull))


def pch_lines(entry):
    """The lines the library's precompiled header alone preprocesses to (an empty unit with it)."""
    key = pch_key(entry)
    if key not in PCH_LINES:
        text, _ = preprocessed(entry, True, os.devnull)
        PCH_LINES[key] = None if text is None else text.count("\n")
    return PCH_LINES[key]


def count_lines(entry):
    """The unit's lines without the precompiled header, and beyond it (the same figure for a unit without one)."""
    text, error = preprocessed(entry)
    if text is None:
        return entry["file"], None, None, error
    own = text.count("\n")
    if not has_pch(entry):
        return entry["file"], own, own, ""
    text, error = preprocessed(entry, True)
    base = pch_lines(entry)
    if text is None or base is None:
        return entry["file"], None, None, error or "the precompiled header alone does not preprocess"
    return entry["file"], own, text.count("\n") - base, ""


def lines_per_header(entry):
    """Lines of the preprocessed text attributed to the file each line came from (the line markers)."""
    text, error = preprocessed(entry)
    if text is None:
        sys.exit(error)
    marker = re.compile(r'^# \d+ "([^"]+)"')
    counts = collections.Counter()
    current = entry["file"]
    for line in text.splitlines():
        if line.startswith("# "):
            match = marker.match(line)
            if match:
                current = match.group(1)
                continue
        counts[current] += 1
    return counts


def shown_name(path):
    return "src/app/" + path.split("/src/app/", 1)[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--top", type=int, default=0, help="print only the N largest units")
    parser.add_argument("--headers", metavar="UNIT", help="the heaviest headers of one unit")
    parser.add_argument("--launcher", default="", help="a command to run each preprocessor run through")
    options = parser.parse_args()
    LAUNCHER.extend(shlex.split(options.launcher))

    with open(os.path.join(options.build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if "/src/app/" in e["file"] and e["file"].endswith(".cpp")]
    if not entries:
        sys.exit(f"{options.build}/compile_commands.json: no src/app unit")

    if options.headers:
        chosen = [e for e in entries if e["file"].endswith(options.headers)]
        if not chosen:
            sys.exit(f"no src/app unit ends with {options.headers}")
        counts = lines_per_header(chosen[0])
        total = sum(counts.values())
        print(f"{total:>9}  {chosen[0]['file']}")
        for name, lines in counts.most_common(options.top or 40):
            print(f"{lines:>9}  {name}")
        return 0

    # Each library's precompiled header is counted once, before the units that share it.
    for entry in {pch_key(e): e for e in entries if has_pch(e)}.values():
        pch_lines(entry)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(count_lines, entries))
    failed = [(name, error) for name, lines, _, error in results if lines is None]
    sized = sorted(((lines, beyond, name) for name, lines, beyond, _ in results if lines is not None), reverse=True)
    shown = sized[: options.top] if options.top else sized
    print(f"{'lines':>9}  {'past PCH':>9}  unit")
    for lines, beyond, name in shown:
        print(f"{lines:>9}  {beyond:>9}  {shown_name(name)}")
    if sized:
        total = sum(lines for lines, _, _ in sized)
        beyond = sorted((b, name) for _, b, name in sized)
        past = sum(b for b, _ in beyond)
        print(f"{len(sized)} units, {total} lines, {total // len(sized)} a unit, largest {sized[0][0]}")
        print(f"past the precompiled header: {past} lines, {past // len(sized)} a unit, largest {beyond[-1][0]} "
              f"({shown_name(beyond[-1][1])})")
    for name, error in failed:
        print(f"{name}: the preprocessor failed\n{error}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
