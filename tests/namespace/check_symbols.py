#!/usr/bin/env python3
"""Fails on a symbol of the product's code outside namespace veltra.

    check_symbols.py --nm NM [--entry NAME]... FILE...

FILE is a product object file (or @LIST, a file naming one per line) or a
built plug-in library. Every symbol a file defines, read with NM (the target's
nm: the check runs for cross builds too), must be:

- in namespace veltra (functions, variables, vtables, typeinfo, guard
  variables, thunks and clones of them);
- or a standard library template instantiated by our code (std::,
  __gnu_cxx::): header-only pieces whose names are the library's;
- or, in an object compiled from C++, an entry point named with --entry (C
  linkage, at global scope; also its parts the compiler splits off, such as
  VSTPluginMain.cold), or a translation unit's initialiser or finaliser
  (_GLOBAL__sub_I_..., _sub_D_00099_0, made by the compiler);
- or, in a built library, the replaceable allocation functions operator new
  and delete (framework/RuntimeSupport.cpp: they must be global).

A variable at global scope has no mangled name, so in an object compiled from
C++ every other unmangled name is a fault. Objects assembled from .S files
hold the assembly loops' C-linkage labels and are skipped; in a library the
unmangled names also come from the C start files, libgcc and those loops, so
there only C++ (mangled) names are checked.
"""
import argparse
import re
import subprocess
import sys

SPECIAL = re.compile(r"^(vtable for |VTT for |construction vtable for |typeinfo for |typeinfo name for |"
                     r"guard variable for |non-virtual thunk to |virtual thunk to |"
                     r"covariant return thunk to |reference temporary #\d+ for |TLS init function for |"
                     r"TLS wrapper function for |transaction clone for |hidden alias for )+")
OPERATOR = re.compile(r"\boperator\s*(new\[\]|delete\[\]|\(\)|\[\]|<=>|<<=|>>=|<<|>>|<=|>=|->\*|->|"
                      r"[-+*/%^&|~!=<>,]+)")
ALLOCATION = re.compile(r"^operator (new|delete)(\[\])?\(")
# A translation unit's initialisers and finalisers, made by the compiler
# (_sub_I_00099_1: the sanitizers' module constructors, with a priority).
INITIALISER = re.compile(r"^(_GLOBAL_)?_sub_[ID]_")
OPENERS = {"(": ")", "<": ">", "[": "]", "{": "}"}


def entity_name(demangled):
    """The qualified name of the entity a demangled symbol names: without a
    function's parameters, a template function's return type or the ABI's
    prefixes (vtable for, guard variable for, ...)."""
    name = SPECIAL.sub("", demangled)
    name = name.split(" [clone")[0]
    name = OPERATOR.sub("operator@", name)
    tokens = []
    current = ""
    depth = 0
    for c in name:
        if depth == 0 and c == "(":
            break
        if c in OPENERS:
            depth += 1
        elif c in OPENERS.values():
            depth -= 1
        if depth == 0 and c == " ":
            tokens.append(current)
            current = ""
        else:
            current += c
    tokens.append(current)
    tokens = [t for t in tokens if t]
    for index, token in enumerate(tokens):
        if token == "operator" or token.endswith("::operator"):
            return token  # a conversion operator: the type after it is not the name
    return tokens[-1] if tokens else name


def symbols(nm, path):
    """(raw name, demangled name) of every symbol the file defines."""
    def listing(*flags):
        out = subprocess.run([nm, "--defined-only", *flags, path], capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"{nm} {path}: {out.stderr.strip()}")
        rows = []
        for line in out.stdout.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3:
                rows.append(parts[2])
            elif len(parts) == 2 and not line.startswith(" "):
                rows.append(parts[1])
        return rows
    raw, demangled = listing(), listing("-C")
    if len(raw) != len(demangled):
        sys.exit(f"{path}: nm listed {len(raw)} raw and {len(demangled)} demangled symbols")
    return list(zip(raw, demangled))


def fault(raw, demangled, library, entries):
    """Why the symbol is outside the namespace, or None."""
    if raw.startswith("_Z"):
        name = entity_name(demangled)
        if name.startswith(("veltra::", "std::", "__gnu_cxx::")):
            return None
        if library and ALLOCATION.match(demangled):
            return None
        return f"{demangled} (C++ name outside namespace veltra)"
    if library or raw.startswith(".L"):  # .L: the assembler's local labels (constants)
        return None
    if raw.split(".")[0] in entries or INITIALISER.match(raw):
        return None
    return f"{raw} (not a mangled name: a variable or function at global scope, or C linkage not declared an entry point)"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--entry", action="append", default=[])
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    files = []
    for item in args.files:
        if item.startswith("@"):
            with open(item[1:], encoding="utf-8") as f:
                files += [line.strip() for line in f if line.strip()]
        else:
            files.append(item)

    faults = 0
    checked = 0
    for path in files:
        if path.endswith((".S.o", ".s.o", ".S.obj")):
            continue
        library = ".so" in path.rsplit("/", 1)[-1]
        for raw, demangled in symbols(args.nm, path):
            checked += 1
            why = fault(raw, demangled, library, set(args.entry))
            if why:
                print(f"{path}: {why}")
                faults += 1
    if faults:
        print(f"{faults} symbols outside namespace veltra")
        return 1
    print(f"ok: {checked} symbols in {len(files)} files, all in namespace veltra but the entry points")
    return 0


if __name__ == "__main__":
    sys.exit(main())
