#!/usr/bin/env python3
"""The check of docs/performance.md on a small file the writer makes: it
passes as written, and fails, naming the section, on each edit by hand; a
section measured again passes, and writing one section never seals another
that was edited.

    performance_table_fixture.py TOOLS/performance/performance_table.py
"""
import os
import subprocess
import sys
import tempfile

tool = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([sys.executable, tool, *args], capture_output=True, text=True)


def expect(what, result, code, *texts):
    output = result.stdout + result.stderr
    if result.returncode != code or any(t not in output for t in texts):
        failures.append(f"{what}: exit {result.returncode} (wanted {code}), output:\n{output}")


def edit(path, old, new):
    text = open(path, encoding="utf-8").read()
    if old not in text:
        sys.exit(f"the fixture expects '{old}' in {path}")
    open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "docs"))
    doc = os.path.join(work, "docs", "performance.md")
    table = os.path.join(work, "table.md")
    open(table, "w", encoding="utf-8").write("| what | x86_64 |\n|---|---|\n| Digital six bands | 314.0 |\n")
    counts = os.path.join(work, "counts.txt")
    open(counts, "w", encoding="utf-8").write("median 2.1 us\n")

    def measure(section, path):
        expect(f"writing {section}", run(doc, section, "--command", "measure", path), 0)

    measure("instructions", table)
    measure("device-bench", counts)
    expect("as written", run(doc, "--check"), 0)
    pristine = open(doc, encoding="utf-8").read()

    cases = [
        ("a figure", "| 314.0 |", "| 300.0 |", "section 'instructions' was edited by hand"),
        ("a line of program output", "2.1 us", "1.9 us", "section 'device-bench' was edited by hand"),
        ("the provenance", "by `measure`", "by `scripts/other`", "section 'instructions' was edited by hand"),
        ("a digest", ", digest ", ", digest 0", "section 'instructions' was edited by hand"),
        ("the introduction", "# Performance figures", "# Performance", "text outside the sections"),
        ("the generated mark", "do not edit by hand", "edit freely", "text outside the sections"),
        ("a row added between sections", "\n<!-- begin lsp -->", "\n| 1 |\n<!-- begin lsp -->",
         "text outside the sections"),
        ("a begin marker", "<!-- begin lsp -->", "<!-- begin LSP -->", "section 'lsp' is missing"),
    ]
    for what, old, new, message in cases:
        open(doc, "w", encoding="utf-8").write(pristine)
        edit(doc, old, new)
        expect(f"edited: {what}", run(doc, "--check"), 1, message, "scripts/performance-table.sh")

    # A section written before sections carried a digest fails until measured again.
    open(doc, "w", encoding="utf-8").write(pristine)
    text = pristine
    start = text.index("<!-- end instructions, digest ")
    text = text[:start] + "<!-- end instructions -->" + text[text.index("\n", start):]
    open(doc, "w", encoding="utf-8").write(text)
    expect("no digest", run(doc, "--check"), 1, "section 'instructions' carries no digest")
    measure("device-bench", counts)
    expect("another section measured seals the one without a digest as it was", run(doc, "--check"), 0)

    # Measuring the edited section again makes the file whole again; measuring
    # another one instead is refused and leaves the file as it was.
    open(doc, "w", encoding="utf-8").write(pristine)
    edit(doc, "| 314.0 |", "| 300.0 |")
    edited = open(doc, encoding="utf-8").read()
    expect("writing over a hand edit elsewhere", run(doc, "device-bench", "--command", "measure", counts), 1,
           "section 'instructions' was edited by hand")
    if open(doc, encoding="utf-8").read() != edited:
        failures.append("a refused write changed the file")
    measure("instructions", table)
    expect("measured again", run(doc, "--check"), 0)
    if "| 314.0 |" not in open(doc, encoding="utf-8").read():
        failures.append("the measured figure is not in the file")

for failure in failures:
    print(failure)
print("FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
