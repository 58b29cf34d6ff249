# The manual page made from usage.txt has what a reader looks for: the
# setting rules, the output options, EXAMPLES with their commands as written
# (a continued line keeps its backslash) and SEE ALSO.
#   cmake -DPAGE=build/man/lumora-host.1 -P ManPageTest.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${PAGE}" page)
foreach(wanted
    ".SH SETTING VALUES"
    ".TP\n\\fBAnalog\\fR gains\n"
    "\"knob 5\""
    ".TP\n\\fB\\-o,\\fR \\-\\-output FILE\n"
    ".TP\n\\fB\\-\\-table\\fR FILE\n"
    ".TP\n\\fB\\-\\-no-dither\\fR\n"
    ".SH EXAMPLES\n.PP\n"
    ".nf\n.RS 4\nlumora-host info $P\n.RE\n.fi\n"
    "\\-\\-set \"EQ Mode=Digital\" \\e\n"
    ".SH SEE ALSO\n")
  string(FIND "${page}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE} lacks:\n${wanted}")
  endif()
endforeach()
if(page MATCHES "<backslash>|<semicolon>")
  message(FATAL_ERROR "${PAGE} holds a placeholder of ManPage.cmake")
endif()
