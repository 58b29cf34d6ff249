// Small pieces of Turtle text shared by the bundle's files.
#pragma once

#include <initializer_list>
#include <string>

namespace lv2ttl {

// A string literal with quotes and backslashes escaped.
std::string quoted(const std::string& text);

// <uri>
std::string iri(const std::string& uri);

// The @prefix lines for the named prefixes (lv2, doap, foaf, rdf, rdfs,
// units, pprops, pg, pset), in the order given, then an empty line.
std::string prefixes(std::initializer_list<const char*> names);

}  // namespace lv2ttl
