#!/usr/bin/env python3
"""Keeps the product's code in namespace veltra.

    tools/namespace/wrap.py [--check] [REPO_ROOT] [FILE ...]

Product files (the .h and .cpp files of framework/, engine/, dsp/, host/ and
lv2/, and the version header template) get the namespace opened after their
includes and closed at their end, without re-indenting anything, so that
changes made elsewhere in a file merge cleanly:

    #include "dsp/Framing.h"

    namespace veltra {
    ...
    }  // namespace veltra

An include that comes after code (a target's layout header chosen by #if)
closes the namespace before it and opens it again after it, and an exported
C entry point (a definition marked visibility("default")) stays at global
scope, after the namespace, as the last thing in its file. The lines this
script writes are its own: it takes them out and puts them back where they
belong, so running it again changes nothing, and a file whose includes moved
(a merge) or a new file is put right.

Test-side files (tests/, tools/, fuzz/, bench/, hostkit/) that include a
product header and do not name the namespace get a `using namespace veltra;`
after their includes.

--check changes nothing and fails (status 1) naming every product file that
is not wrapped as above, and every product file with code the namespace
cannot hold this way (code inside an #if that also chooses an include, an
include inside braces, code after an entry point).

With FILE arguments only those files are looked at (product or test side by
their folder).

After a merge whose only conflicts in a product file are this script's lines,
take the other side's version of the file and run the script again.
"""
import os
import re
import sys

OPEN = "namespace veltra {"
CLOSE = "}  // namespace veltra"
USING = "using namespace veltra;"

PRODUCT_DIRS = ("framework", "engine", "dsp", "host", "lv2")
PRODUCT_EXTRA = ("cmake/VeltraVersion.h.in",)
CLIENT_DIRS = ("tests", "tools", "fuzz", "bench", "hostkit")
SOURCE_SUFFIXES = (".h", ".cpp", ".h.in")

# Product files that stay at global scope, and why.
GLOBAL_FILES = {
    # The replaceable allocation functions must be declared in the global
    # namespace, and __cxa_pure_virtual is the C++ ABI's C function.
    "framework/RuntimeSupport.cpp",
    # Declarations of the C interfaces a host shares with the library: plain
    # records, type aliases and constants under the names the published
    # interfaces give them. They define no symbol; the host kit, the tools
    # and the fuzzers use them to play the host without reaching the product.
    "host/VstAbi.h",
    "lv2/Lv2Abi.h",
}

# Headers a test-side file may include without needing the namespace.
GLOBAL_HEADERS = {"host/VstAbi.h", "lv2/Lv2Abi.h"}

ENTRY_POINT = re.compile(r'^extern "C"\s.*visibility\("default"\)')
INCLUDE = re.compile(r'^\s*#\s*include\b')
PRODUCT_INCLUDE = re.compile(r'^\s*#\s*include\s*"((?:%s)/[^"]+|VeltraVersion\.h)"' % "|".join(PRODUCT_DIRS))
# Product headers generated into the build folder, and their templates.
GENERATED = {"VeltraVersion.h": "cmake/VeltraVersion.h.in"}
IF_OPEN = re.compile(r'^\s*#\s*if(n?def)?\b')
IF_CLOSE = re.compile(r'^\s*#\s*endif\b')


class Line:
    """One source line as the wrapper sees it."""

    def __init__(self, text, kind, braces, depth_before, depth_after):
        self.text = text
        self.kind = kind  # blank, comment, directive or code
        self.braces = braces  # '{' minus '}' outside comments and literals
        self.depth_before = depth_before  # #if nesting before the line
        self.depth_after = depth_after


def classify(lines):
    """Splits each line into blank, comment, preprocessor directive or code."""
    out = []
    in_block = False
    in_directive = False
    depth = 0
    for text in lines:
        stripped = text.strip()
        depth_before = depth
        if in_directive:
            kind = "directive"
            in_directive = text.endswith("\\")
            out.append(Line(text, kind, 0, depth, depth))
            continue
        if not in_block and stripped.startswith("#"):
            in_directive = text.endswith("\\")
            if IF_OPEN.match(text):
                depth += 1
            elif IF_CLOSE.match(text):
                depth -= 1
            out.append(Line(text, "directive", 0, depth_before, depth))
            continue
        code = False
        braces = 0
        i = 0
        n = len(text)
        while i < n:
            c = text[i]
            if in_block:
                end = text.find("*/", i)
                if end < 0:
                    i = n
                else:
                    in_block = False
                    i = end + 2
                continue
            if text.startswith("//", i):
                break
            if text.startswith("/*", i):
                in_block = True
                i += 2
                continue
            if c in "\"'":
                if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator
                    i += 1
                    continue
                code = True
                i += 1
                while i < n and text[i] != c:
                    i += 2 if text[i] == "\\" else 1
                i += 1
                continue
            if not c.isspace():
                code = True
                if c == "{":
                    braces += 1
                elif c == "}":
                    braces -= 1
            i += 1
        if code:
            kind = "code"
        elif stripped:
            kind = "comment"
        else:
            kind = "blank"
        out.append(Line(text, kind, braces, depth_before, depth))
    return out


def strip_wrapping(lines):
    """Takes out the lines this script writes (and the blank line it writes with each)."""
    out = []
    i = 0
    while i < len(lines):
        text = lines[i]
        if text == OPEN:
            if out and out[-1] == "":
                out.pop()
            i += 1
            continue
        if text == CLOSE:
            if i + 1 < len(lines) and lines[i + 1] == "":
                i += 2
                continue
            if out and out[-1] == "":
                out.pop()
            i += 1
            continue
        out.append(text)
        i += 1
    return out


def include_units(info):
    """The line ranges [first, last] that hold includes: an include at the top
    level, or the whole #if ... #endif group around a nested one."""
    units = []
    for index, line in enumerate(info):
        if line.kind != "directive" or not INCLUDE.match(line.text):
            continue
        first = last = index
        if line.depth_before > 0:
            while info[first].depth_before > 0:
                first -= 1
            while info[last].depth_after > 0:
                last += 1
        if units and first <= units[-1][1] + 1:
            units[-1][1] = max(units[-1][1], last)
        else:
            units.append([first, last])
    return units


def attached_comment_start(info, index):
    """The first line of the comment block written directly above line index."""
    while index > 0 and info[index - 1].kind == "comment":
        index -= 1
    return index


def only_preprocessor_between(info, first, last):
    return all(line.kind != "code" for line in info[first:last + 1])


def outer_guard(info, first_code):
    """The top-level #if ... #endif that holds all of a file's code (a file
    compiled for one target only), as (first, last), or None."""
    if info[first_code].depth_before == 0:
        return None
    first = first_code
    while info[first].depth_before > 0:
        first -= 1
    last = first
    while info[last].depth_after > 0:
        last += 1
    for line in info[first + 1:last]:
        if line.depth_before == 1 and re.match(r"^\s*#\s*(else|elif)\b", line.text):
            return None
    if any(line.kind == "code" for line in info[last + 1:]):
        return None
    return first, last


def wrap_lines(lines, path, base):
    """Wraps lines (the file's, or those inside its target #if); base is the
    number of the first line, for messages. Returns (lines, problems)."""
    problems = []
    info = classify(lines)
    code_lines = [i for i, line in enumerate(info) if line.kind == "code"]
    if not code_lines:
        return lines, problems
    first_code = code_lines[0]
    guard = outer_guard(info, first_code)
    if guard is not None:
        first, last = guard
        inner, problems = wrap_lines(lines[first + 1:last], path, base + first + 1)
        return lines[:first + 1] + inner + lines[last:], problems

    # The exported entry point and everything after it stay at global scope.
    tail = None
    for index, line in enumerate(info):
        if line.kind == "code" and ENTRY_POINT.match(line.text):
            tail = index
            break
    end = tail if tail is not None else len(lines)
    if tail is not None:
        depth = 0
        opened = closed = False
        for index in range(tail, len(lines)):
            if closed and info[index].kind == "code":
                problems.append(f"{path}:{base + index}: code after the exported entry point "
                                "(the entry point must be the file's last definition)")
                break
            depth += info[index].braces
            opened = opened or "{" in info[index].text
            closed = opened and depth == 0

    units = [u for u in include_units(info) if u[0] < end]
    head = [u for u in units if u[1] < first_code]
    middle = [u for u in units if u[1] >= first_code]

    # Where the namespace opens: after the last include before the code, or
    # after #pragma once, or above the first code's comment.
    if head:
        open_after = head[-1][1]
    else:
        pragma = [i for i, line in enumerate(info[:first_code]) if line.text.strip() == "#pragma once"]
        open_after = pragma[-1] if pragma else attached_comment_start(info, first_code) - 1

    # Includes after code: the groups separated only by comments, blank
    # lines and directives are one region, each outside any braces.
    regions = []
    for first, last in middle:
        if regions and only_preprocessor_between(info, regions[-1][1] + 1, first - 1):
            regions[-1][1] = last
        else:
            regions.append([first, last])
    for first, last in regions:
        if sum(line.braces for line in info[:first]) != 0:
            problems.append(f"{path}:{base + first}: an include inside braces cannot leave the namespace")

    # Where the namespace closes at the end: after the last line that is not blank.
    close_after = end - 1
    while close_after > open_after and info[close_after].kind == "blank":
        close_after -= 1

    out = []
    starts = {attached_comment_start(info, first) for first, last in regions}
    resumes = {last for first, last in regions}
    tail_start = attached_comment_start(info, tail) if tail is not None else None
    if open_after < 0:
        out.append(OPEN)
    for index, text in enumerate(lines):
        if index in starts or index == tail_start:
            out += [CLOSE, ""]
        out.append(text)
        if index == open_after or index in resumes:
            out += ["", OPEN]
        if index == close_after and tail is None:
            out += ["", CLOSE]

    # Every line of code is inside the namespace, but the entry point's.
    inside = False
    for index, line in enumerate(classify(out)):
        if line.text == OPEN:
            inside = True
        elif line.text == CLOSE:
            inside = False
        elif line.kind == "code" and not inside and not ENTRY_POINT.match(line.text):
            if tail_start is not None and index >= len(out) - (len(lines) - tail_start):
                break
            problems.append(f"{path}: code outside namespace veltra: {line.text.strip()[:60]} "
                            "(code inside an #if that also chooses an include: move it out of that #if)")
            break
    return out, problems


def wrap_product(text, path):
    """Returns (wrapped text, problems)."""
    trailing_newline = text.endswith("\n")
    lines = text.split("\n")
    if trailing_newline:
        lines.pop()
    out, problems = wrap_lines(strip_wrapping(lines), path, 1)
    return "\n".join(out) + ("\n" if trailing_newline else ""), problems


def add_using(text, root):
    """A test-side file that includes a product header gets the using-directive.
    (The tests' folder is an include folder too: "host/BuiltPlugin.h" there
    is not a product header.)"""
    if re.search(r"\bnamespace\s+veltra\b", text):
        return text
    lines = text.split("\n")
    includes = [i for i, line in enumerate(lines)
                if (m := PRODUCT_INCLUDE.match(line)) and m.group(1) not in GLOBAL_HEADERS
                and os.path.exists(os.path.join(root, GENERATED.get(m.group(1), m.group(1))))]
    if not includes:
        return text
    info = classify(lines)
    code = [i for i, line in enumerate(info) if line.kind == "code"]
    first_code = code[0] if code else len(lines)
    units = [u for u in include_units(info) if u[1] < first_code]
    after = units[-1][1] if units else includes[-1]
    return "\n".join(lines[:after + 1] + ["", USING] + lines[after + 1:])


def product_files(root):
    found = []
    for folder in PRODUCT_DIRS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(base, name), root))
    found += [p for p in PRODUCT_EXTRA if os.path.exists(os.path.join(root, p))]
    return [p for p in found if p not in GLOBAL_FILES]


def client_files(root):
    found = []
    for folder in CLIENT_DIRS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(base, name), root))
    return found


def is_product(path):
    path = path.replace(os.sep, "/")
    if path in GLOBAL_FILES:
        return None
    if path in PRODUCT_EXTRA or path.split("/")[0] in PRODUCT_DIRS:
        return True
    if path.split("/")[0] in CLIENT_DIRS:
        return False
    return None


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    root = args.pop(0) if args and os.path.isdir(args[0]) else here
    if args:
        chosen = [os.path.relpath(os.path.abspath(a), root) for a in args]
        products = [p for p in chosen if is_product(p) is True]
        clients = [p for p in chosen if is_product(p) is False]
    else:
        products = product_files(root)
        clients = client_files(root)

    failures = []
    changed = []
    for path in products:
        full = os.path.join(root, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        wrapped, problems = wrap_product(text, path)
        failures += problems
        if wrapped != text:
            if check:
                failures.append(f"{path}: not wrapped in namespace veltra (run tools/namespace/wrap.py)")
            elif not problems:
                with open(full, "w", encoding="utf-8") as f:
                    f.write(wrapped)
                changed.append(path)
    if not check:
        for path in clients:
            full = os.path.join(root, path)
            with open(full, encoding="utf-8") as f:
                text = f.read()
            updated = add_using(text, root)
            if updated != text:
                with open(full, "w", encoding="utf-8") as f:
                    f.write(updated)
                changed.append(path)

    for line in failures:
        print(line)
    if check:
        if not failures:
            print(f"ok: {len(products)} product files in namespace veltra "
                  f"({len(GLOBAL_FILES)} at global scope by design)")
        return 1 if failures else 0
    for path in changed:
        print("wrapped" if is_product(path) else "using", path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
