// Command-line parsing shared by the subcommands: options in the forms
// "--name value" and "--name=value", positional arguments, and strict,
// locale-independent numbers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// Parses a whole text as a finite number; anything else (trailing characters,
// empty text, inf, nan) is a UsageError naming `what`.
double parseNumber(std::string_view text, const std::string& what);
// As parseNumber, but the text must be a whole number within [lo, hi].
long long parseInteger(std::string_view text, const std::string& what, long long lo, long long hi);
// As parseNumber, limited to [lo, hi].
double parseNumberInRange(std::string_view text, const std::string& what, double lo, double hi);

// What a subcommand accepts: flags take no value, options take one, repeated
// options keep every value in order.
struct OptionTable {
    std::vector<std::string> flags;
    std::vector<std::string> options;
    std::vector<std::string> repeated;
};

class Arguments {
public:
    // Throws UsageError for an unknown option or a missing value.
    Arguments(const std::vector<std::string>& args, const OptionTable& accepted);

    bool flag(const std::string& name) const;
    bool has(const std::string& name) const;
    std::string value(const std::string& name, const std::string& fallback = "") const;
    double number(const std::string& name, double fallback, double lo, double hi) const;
    long long integer(const std::string& name, long long fallback, long long lo, long long hi) const;
    const std::vector<std::string>& all(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

    // An ordered record of the repeated options, for settings applied in the
    // order the user gave them.
    const std::vector<std::pair<std::string, std::string>>& sequence() const { return sequence_; }

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> repeated_;
    std::vector<std::pair<std::string, std::string>> sequence_;
    std::vector<std::string> flags_;
    std::vector<std::string> positional_;
};

// Splits "NAME=VALUE" at the first '='; a UsageError when there is none.
std::pair<std::string, std::string> splitAssignment(const std::string& text, const std::string& option);

}  // namespace lumora
