/*
 * Sorts command-line words into flags, single options, repeatable options and positional words,
 * and turns texts into checked numbers. The Arguments constructor does the sorting against the
 * accepted names and keeps values as text. Numbers are parsed when number() or integer() is
 * called, so a malformed one is reported only then. Bad input ends in a UsageError that names the
 * option or value.
 */
#include "Cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Errors.h"

namespace lumora {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

double parseNumber(std::string_view text, const std::string& what) {
    // from_chars does not look at the locale, so "0.5" means the same
    // everywhere; a leading '+' is accepted as people write gains that way.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // The end check refuses trailing text such as "3dB", and the error code refuses "1e999".
    // from_chars accepts "inf" and "nan", so finiteness is tested separately.
    if (digits.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        throw UsageError("bad number for " + what + ": '" + std::string(text) + "'");
    }
    return value;
}

double parseNumberInRange(std::string_view text, const std::string& what, double lo, double hi) {
    const double value = parseNumber(text, what);
    // Both bounds are allowed values.
    if (value < lo || value > hi) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", lo, hi);
        throw UsageError(what + " must be " + range + ", not " + std::string(text));
    }
    return value;
}

long long parseInteger(std::string_view text, const std::string& what, long long lo, long long hi) {
    // Going through double lets "1e3" mean 1000 and "2.0" mean 2; whole numbers are exact up to
    // 2^53.
    const double value = parseNumber(text, what);
    if (value != std::floor(value)) {
        throw UsageError(what + " must be a whole number, not " + std::string(text));
    }
    // The range is checked before the cast, as converting a double that long long cannot hold is
    // undefined.
    if (value < static_cast<double>(lo) || value > static_cast<double>(hi)) {
        throw UsageError(what + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " +
                         std::string(text));
    }
    return static_cast<long long>(value);
}

Arguments::Arguments(const std::vector<std::string>& args, const OptionTable& accepted) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "-o FILE" is the one short form: everyone types it for an output.
        const std::string arg = args[i] == "-o" ? std::string("--output") : args[i];
        // "-", "--" and single-dash words such as "-5" are positional, so "-" can stand for a
        // standard stream.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            positional_.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits, so "--x=Gain=3" has the value "Gain=3". "--x=" gives an empty
        // value and does not take the next word.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        if (contains(accepted.flags, name)) {
            if (hasValue) throw UsageError("option --" + name + " takes no value");
            flags_.push_back(name);
            continue;
        }
        const bool single = contains(accepted.options, name);
        const bool repeated = contains(accepted.repeated, name);
        if (!single && !repeated) throw UsageError("unknown option --" + name);
        if (!hasValue) {
            if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
            // The next word is taken whatever it looks like, so a value may start with a dash, and
            // the increment keeps it from being sorted again.
            value = args[++i];
        }
        if (single) {
            // The last occurrence of a single option wins.
            values_[name] = value;
        } else {
            repeated_[name].push_back(value);
            // Keeps the order across different repeatable options, which the lists per name lose.
            sequence_.emplace_back(name, value);
        }
    }
}

bool Arguments::flag(const std::string& name) const { return contains(flags_, name); }

// Covers options with values only; flags are asked for with flag().
bool Arguments::has(const std::string& name) const {
    return values_.count(name) != 0 || repeated_.count(name) != 0;
}

std::string Arguments::value(const std::string& name, const std::string& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

double Arguments::number(const std::string& name, double fallback, double lo, double hi) const {
    const auto it = values_.find(name);
    // The fallback is returned without a range check, so it may lie outside lo to hi.
    if (it == values_.end()) return fallback;
    return parseNumberInRange(it->second, "--" + name, lo, hi);
}

long long Arguments::integer(const std::string& name, long long fallback, long long lo, long long hi) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    return parseInteger(it->second, "--" + name, lo, hi);
}

const std::vector<std::string>& Arguments::all(const std::string& name) const {
    // Static, so the returned reference stays valid when the option was not given.
    static const std::vector<std::string> none;
    const auto it = repeated_.find(name);
    return it == repeated_.end() ? none : it->second;
}

std::pair<std::string, std::string> splitAssignment(const std::string& text, const std::string& option) {
    const auto eq = text.find('=');
    // The name may not be empty but the value may: "Gain=" gives "Gain" and an empty text.
    if (eq == std::string::npos || eq == 0) {
        throw UsageError(option + " expects NAME=VALUE, not '" + text + "'");
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace lumora
