#!/usr/bin/env python3
"""tools/namespace/wrap.py on small trees: what it writes, that a second run
changes nothing, that --check fails on what is not wrapped, and the files it
must refuse to wrap."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "..", "..", "tools", "namespace", "wrap.py")

# (path, before, after): after is None when the file must be refused and
# left as it is.
CASES = [
    ("framework/Plain.h",
     "#pragma once\n\n#include <cstdint>\n\n// A record.\nstruct Plain {\n    int x;\n};\n",
     "#pragma once\n\n#include <cstdint>\n\nnamespace veltra {\n\n// A record.\nstruct Plain {\n    int x;\n};\n"
     "\n}  // namespace veltra\n"),
    ("dsp/NoIncludes.h",
     "// Counts.\n#pragma once\n\nnamespace framing {\ninline constexpr int kChunk = 16;\n}  // namespace framing\n",
     "// Counts.\n#pragma once\n\nnamespace veltra {\n\nnamespace framing {\ninline constexpr int kChunk = 16;\n"
     "}  // namespace framing\n\n}  // namespace veltra\n"),
    # A target's layout header chosen after code: the namespace closes around it.
    ("dsp/Kernel.h",
     "#pragma once\n#include \"dsp/Step.h\"\n\ninline int step() { return 1; }\n\n"
     "#if defined(__SSE2__)\n#include \"dsp/KernelSse2.h\"\n#else\n#include \"dsp/KernelScalar.h\"\n#endif\n\n"
     "inline int run() { return step(); }\n",
     "#pragma once\n#include \"dsp/Step.h\"\n\nnamespace veltra {\n\ninline int step() { return 1; }\n\n"
     "}  // namespace veltra\n\n"
     "#if defined(__SSE2__)\n#include \"dsp/KernelSse2.h\"\n#else\n#include \"dsp/KernelScalar.h\"\n#endif\n\n"
     "namespace veltra {\n\ninline int run() { return step(); }\n\n}  // namespace veltra\n"),
    # A file built for one target only: the namespace inside its #if.
    ("dsp/analyser/ArmOnly.cpp",
     "#include \"dsp/analyser/ArmOnly.h\"\n\n#if defined(__arm__)\n\n#include <sys/auxv.h>\n\n"
     "bool wide() { return true; }\n\n#endif\n",
     "#include \"dsp/analyser/ArmOnly.h\"\n\n#if defined(__arm__)\n\n#include <sys/auxv.h>\n\n"
     "namespace veltra {\n\nbool wide() { return true; }\n\n}  // namespace veltra\n\n#endif\n"),
    # The exported entry point stays at global scope, after the namespace.
    ("host/Entry.cpp",
     "#include \"host/VstAbi.h\"\n\nvoid helper() {}\n\n// The export.\n"
     "extern \"C\" __attribute__((visibility(\"default\"))) int entry() {\n    return 0;\n}\n",
     "#include \"host/VstAbi.h\"\n\nnamespace veltra {\n\nvoid helper() {}\n\n}  // namespace veltra\n\n"
     "// The export.\nextern \"C\" __attribute__((visibility(\"default\"))) int entry() {\n    return 0;\n}\n"),
    # Refused: code after the entry point would be left at global scope.
    ("host/LateCode.cpp",
     "#include \"host/VstAbi.h\"\n\nextern \"C\" __attribute__((visibility(\"default\"))) int entry() { return 0; }\n\n"
     "void after() {}\n",
     None),
    # Refused: code inside the #if that chooses an include.
    ("engine/Mixed.cpp",
     "#include \"engine/Mixed.h\"\n\nint a() { return 0; }\n\n#if defined(__aarch64__)\n#include <arm_neon.h>\n"
     "int b() { return 1; }\n#endif\n",
     None),
    # Refused: an include inside braces.
    ("lv2/Braced.h",
     "#pragma once\n#include <cstdint>\n\nstruct Braced {\n#include \"lv2/Fields.inc\"\n};\n",
     None),
    # At global scope by design: left alone.
    ("host/VstAbi.h", "#pragma once\n\nstruct AEffect;\n", "#pragma once\n\nstruct AEffect;\n"),
    # Test side: the using-directive for a product include only.
    ("tests/engine/UsesEngine.cpp",
     "#include <gtest/gtest.h>\n\n#include \"framework/Plain.h\"\n\nTEST(A, B) {}\n",
     "#include <gtest/gtest.h>\n\n#include \"framework/Plain.h\"\n\nusing namespace veltra;\n\nTEST(A, B) {}\n"),
    ("tests/host/AbiOnly.cpp",
     "#include \"host/VstAbi.h\"\n\nAEffect* effect = nullptr;\n",
     "#include \"host/VstAbi.h\"\n\nAEffect* effect = nullptr;\n"),
    ("tests/host/UsesTestHeader.cpp",
     "#include \"host/TestOnly.h\"\n\nint x = 0;\n",
     "#include \"host/TestOnly.h\"\n\nint x = 0;\n"),
]


def write_tree(root, files):
    for path, text in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def run(*args):
    return subprocess.run([sys.executable, script, *args], capture_output=True, text=True)


failures = []
with tempfile.TemporaryDirectory() as root:
    write_tree(root, [(p, before) for p, before, after in CASES])
    # The products the includes name, so that the test side sees them.
    write_tree(root, [("dsp/Step.h", "#pragma once\n"), ("tests/host/TestOnly.h", "#pragma once\n")])
    wrappable = [(p, b, a) for p, b, a in CASES if a is not None]
    refused = [(p, b) for p, b, a in CASES if a is None]

    checked = run("--check", root)
    for path, before, after in wrappable:
        if after != before and path.split("/")[0] != "tests" and path not in checked.stdout:
            failures.append(f"--check does not name the unwrapped {path}")
    for path, _ in refused:
        if path not in checked.stdout:
            failures.append(f"--check does not refuse {path}")
    if checked.returncode != 1:
        failures.append(f"--check on an unwrapped tree: status {checked.returncode}, expected 1")

    first = run(root)
    for path, before, after in CASES:
        got = read(root, path)
        expected = before if after is None else after
        if got != expected:
            failures.append(f"{path}: wrote\n{got}\nexpected\n{expected}")

    # Idempotent: a second run writes nothing, but still refuses.
    snapshot = {p: read(root, p) for p, _, _ in CASES}
    second = run(root)
    for path in snapshot:
        if read(root, path) != snapshot[path]:
            failures.append(f"{path}: changed by a second run")
    if second.returncode != 1 or "wrapped" in second.stdout:
        failures.append(f"second run: status {second.returncode}, output {second.stdout!r}")

    # Once the refused files are fixed, --check passes.
    for path, _ in refused:
        os.remove(os.path.join(root, path))
    if run("--check", root).returncode != 0:
        failures.append("--check fails on a wrapped tree")

    # A merge that lands an include after the opening line: --check names the
    # file, and a run puts the opening after it again.
    plain = read(root, "framework/Plain.h")
    merged = plain.replace("namespace veltra {\n", "namespace veltra {\n#include <cstddef>\n")
    with open(os.path.join(root, "framework/Plain.h"), "w", encoding="utf-8") as f:
        f.write(merged)
    if "framework/Plain.h" not in run("--check", root).stdout:
        failures.append("--check misses an include after the opening line")
    run(root)
    expected = plain.replace("#include <cstdint>\n", "#include <cstdint>\n#include <cstddef>\n")
    if read(root, "framework/Plain.h") != expected:
        failures.append(f"merged include not put right:\n{read(root, 'framework/Plain.h')}")

for line in failures:
    print("FAIL", line)
print(f"{len(CASES)} cases, {len(failures)} failures")
sys.exit(1 if failures else 0)
