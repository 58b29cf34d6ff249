// veltra-lv2-ttl: writes or checks the LV2 bundle's Turtle files and the
// ports table of docs/integrators.md, all generated from the control facts.
//
//   veltra-lv2-ttl write BUNDLE_DIR DOCS_FILE   rewrite the three .ttl files and the table
//   veltra-lv2-ttl check BUNDLE_DIR DOCS_FILE   status 1 and the first difference when stale
//   veltra-lv2-ttl preset-settings             each preset as lumora-host settings (TSV)
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "Bundle.h"
#include "BundleIdentity.h"

namespace {

// Only printed as advice when files are stale; the program does not run it.
constexpr const char* kRegenerate = "cmake --build build/x86_64 --target lv2-ttl-update";

// Binary mode keeps line endings as they are, so the check compares exact bytes. An empty file
// that opens still gives true, with empty text.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings a failed write to light while it can still be reported, as the
    // destructor would hide it. A file that could not be opened fails the same test.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The docs with the text between the table's markers replaced by `table`.
std::string withTable(const std::string& docs, const std::string& path, const std::string& table) {
    const std::string begin = std::string(lv2ttl::kTableBegin) + "\n";
    const std::string end = std::string("\n") + lv2ttl::kTableEnd;
    const std::size_t from = docs.find(begin);
    // The search starts at the begin marker, so an end marker further up is not taken. It starts
    // at the marker and not behind it because two marker lines with nothing between them share one
    // newline. A missing begin marker passes npos on, so one test covers both.
    const std::size_t to = from == std::string::npos ? from : docs.find(end, from);
    if (to == std::string::npos) {
        throw std::runtime_error(path + " lacks the lines\n  " + lv2ttl::kTableBegin + "\n  " + lv2ttl::kTableEnd +
                                 "\naround the LV2 ports table");
    }
    // to is the newline before the end marker. It is skipped because the table's last row brings
    // its own, so repeated writes add no empty lines.
    return docs.substr(0, from + begin.size()) + table + docs.substr(to + 1);
}

// Line number and texts of the first difference, for the check's message.
std::string firstDifference(const std::string& committed, const std::string& generated) {
    std::istringstream a(committed), b(generated);
    std::string lineA, lineB;
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        // Reached when no line differed. getline drops the '\n', so "a\n" and "a" read alike and
        // end here.
        if (!moreA && !moreB) return "  (they differ only in line endings)";
        // If one text ends early, its side is reported as "(end of file)" next to the other's
        // line.
        if (!moreA || !moreB || lineA != lineB) {
            return "  line " + std::to_string(number) + ", committed: " + (moreA ? lineA : "(end of file)") +
                   "\n  line " + std::to_string(number) + ", generated: " + (moreB ? lineB : "(end of file)");
        }
    }
}

// One target: where it lies and the full text it should hold.
struct Output {
    std::string path;
    std::string text;
};

// Serves write and check alike, so both work on the same paths and texts. The docs entry is the
// whole document with a new table, not the table alone.
std::vector<Output> outputs(const std::string& bundle, const std::string& docsPath, const std::string& docs,
                            const lv2ttl::GeneratedBundle& generated) {
    return {{bundle + "/" + lv2ttl::kManifestFile, generated.manifest},
            {bundle + "/" + lv2ttl::kPluginFile, generated.plugin},
            {bundle + "/" + lv2ttl::kPresetsFile, generated.presets},
            {docsPath, withTable(docs, docsPath, generated.portsTable)}};
}

// Returns 0 for success, 1 for stale files and 2 for wrong usage; other failures are thrown and
// main turns them into 1.
int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Handled before the other commands because it needs neither a bundle directory nor the docs.
    if (command == "preset-settings" && argc == 2) {
        for (const lv2ttl::ResolvedPreset& preset : lv2ttl::resolvePresets(lv2ttl::factoryPresets())) {
            std::string line = preset.slug + "\t" + preset.label;
            for (const lv2ttl::PresetValue& value : preset.values) line += "\t" + value.name + "=" + value.text;
            // One line per preset, tab-separated: slug, label, then name=text for each control.
            // The text goes through "%s", so a percent sign in it is printed as it is.
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    if ((command != "write" && command != "check") || argc != 4) {
        std::fprintf(stderr,
                     "usage: veltra-lv2-ttl write|check BUNDLE_DIR DOCS_FILE\n"
                     "       veltra-lv2-ttl preset-settings\n");
        return 2;
    }
    const std::string bundle = argv[2], docsPath = argv[3];
    std::string docs;
    if (!readFile(docsPath, docs)) throw std::runtime_error("cannot read " + docsPath);
    const lv2ttl::GeneratedBundle generated = lv2ttl::generateBundle();

    int stale = 0;
    // outputs runs once, before the first pass of the loop. A generator error or a missing table
    // marker therefore throws before any file has been rewritten.
    for (const Output& output : outputs(bundle, docsPath, docs, generated)) {
        if (command == "write") {
            writeFile(output.path, output.text);
            continue;
        }
        std::string committed;
        // A missing or differing file is counted and the loop goes on, so one check reports all
        // stale files.
        if (!readFile(output.path, committed)) {
            std::fprintf(stderr, "veltra-lv2-ttl: %s is missing\n", output.path.c_str());
            ++stale;
        } else if (committed != output.text) {
            std::fprintf(stderr, "veltra-lv2-ttl: %s differs from what the control facts give:\n%s\n",
                         output.path.c_str(), firstDifference(committed, output.text).c_str());
            ++stale;
        }
    }
    // Writing leaves stale at 0, so this applies to check alone.
    if (stale) {
        std::fprintf(stderr, "veltra-lv2-ttl: %d file(s) stale; regenerate with: %s\n", stale, kRegenerate);
        return 1;
    }
    if (command == "check") std::printf("veltra-lv2-ttl: the bundle and the ports table match the control facts\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Catches what the readers, writers and generators throw, so that a refused preset or an
        // unreadable file ends in a message and status 1.
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltra-lv2-ttl: %s\n", error.what());
        return 1;
    }
}
