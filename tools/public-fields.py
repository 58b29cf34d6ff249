#!/usr/bin/env python3
"""Counts the public non-static data members of the classes and structs that
the product's headers (host/, framework/, engine/, dsp/) define, from clang's
syntax tree.

    tools/public-fields.py [REPO_ROOT] [CLASS ...]

REPO_ROOT defaults to the repository holding this script. With CLASS names,
only headers that define one of them are parsed and only those classes are
listed. Protected and private members are not counted; static members are
not data members of an object and are not counted either.
"""
import collections
import glob
import json
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
args = sys.argv[1:]
root = args.pop(0) if args and os.path.isdir(args[0]) else here
only = set(args)

headers = sorted(h for d in ("host", "framework", "engine", "dsp")
                 for h in glob.glob(f"{root}/{d}/**/*.h", recursive=True))
if only:
    defines = re.compile(r"\b(?:class|struct)\s+(?:" + "|".join(map(re.escape, only)) + r")\b[^;{]*\{")
    headers = [h for h in headers if defines.search(open(h, encoding="utf-8").read())]

include_dirs = [root] + glob.glob(f"{root}/build/*/generated")[:1]
counts = collections.OrderedDict()


def walk(node):
    if node.get("kind") == "CXXRecordDecl" and node.get("completeDefinition") and node.get("name"):
        tag = node.get("tagUsed")
        access = "public" if tag in ("struct", "union") else "private"
        fields = []
        for child in node.get("inner", []):
            kind = child.get("kind")
            if kind == "AccessSpecDecl":
                access = child.get("access")
            elif kind == "FieldDecl" and access == "public":
                fields.append(child.get("name") or "(unnamed)")
            elif kind in ("CXXRecordDecl", "NamespaceDecl"):
                walk(child)
        counts.setdefault((node["name"], tag), fields)
        return
    for child in node.get("inner", []):
        walk(child)


def file_of(loc):
    # clang writes a location's file only when it differs from the one
    # before; macro locations carry it in their spelling or expansion.
    for part in (loc, loc.get("expansionLoc", {}), loc.get("spellingLoc", {})):
        if "file" in part:
            return part["file"]
    return None


for h in headers:
    command = ["clang++", "-std=c++20", "-x", "c++", "-fsyntax-only", "-Wno-pragma-once-outside-header"]
    command += [f"-I{d}" for d in include_dirs] + ["-Xclang", "-ast-dump=json", h]
    out = subprocess.run(command, capture_output=True, text=True)
    if out.returncode != 0:
        print("skip", h, out.stderr[:200], file=sys.stderr)
        continue
    current = None
    for node in json.loads(out.stdout).get("inner", []):
        current = file_of(node.get("loc", {})) or current
        if current is not None and os.path.exists(current) and os.path.samefile(current, h):
            walk(node)

total = 0
for (name, tag), fields in counts.items():
    if only and name not in only:
        continue
    if fields:
        print(f"{len(fields):4d} {tag} {name}: {', '.join(fields)}")
        total += len(fields)
print(f"{total} public data members")
