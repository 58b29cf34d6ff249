/*
 * Builds the string literals, IRIs and @prefix lines from which the bundle's Turtle text is put
 * together. The functions keep no state and return new strings; text that cannot be written raises
 * std::runtime_error.
 */
#include "Turtle.h"

#include <stdexcept>
#include <string_view>

namespace lv2ttl {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Only the backslash is added here; the character itself follows below, so a"b is written
        // as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n' || c == '\r') throw std::runtime_error("a Turtle string here holds no line break");
        out += c;
    }
    return out + "\"";
}

// Nothing is escaped, so the caller must pass text that is already valid between angle brackets.
std::string iri(const std::string& uri) { return "<" + uri + ">"; }

std::string prefixes(std::initializer_list<const char*> names) {
    struct Known {
        std::string_view name;
        const char* uri;
    };
    static constexpr Known kKnown[] = {
        {"doap", "http://usefulinc.com/ns/doap#"},
        {"foaf", "http://xmlns.com/foaf/0.1/"},
        {"lv2", "http://lv2plug.in/ns/lv2core#"},
        {"pg", "http://lv2plug.in/ns/ext/port-groups#"},
        {"pprops", "http://lv2plug.in/ns/ext/port-props#"},
        {"pset", "http://lv2plug.in/ns/ext/presets#"},
        {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
        {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
        {"units", "http://lv2plug.in/ns/extensions/units#"},
    };
    std::string out;
    for (std::string_view name : names) {
        const Known* found = nullptr;
        // Compares contents, not pointers, as both sides are string_views.
        for (const Known& known : kKnown) found = known.name == name ? &known : found;
        if (found == nullptr) throw std::runtime_error("unknown prefix " + std::string(name));
        out += "@prefix " + std::string(name) + ": <" + found->uri + "> .\n";
    }
    return out + "\n";
}

}  // namespace lv2ttl
