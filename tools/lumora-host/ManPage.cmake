# Turns lumora-host's help text (usage.txt) into the manual page lumora-host(1):
#   cmake -DUSAGE=usage.txt -DOUTPUT=lumora-host.1 -DVERSION=1.3.0 -P ManPage.cmake
# The help text's layout is the markup:
#   "usage: ..." and the lines under it that start with the program name: SYNOPSIS
#   text up to the first heading: DESCRIPTION (its first clause is the NAME line)
#   an unindented line ending in ':': a section heading
#   "  TERM   description" (two spaces before the term, two or more after it):
#     an item; a term alone on its line takes the deeper-indented lines below
#   a deeper-indented line: continues the item above
#   under "examples:", a line indented by two spaces says what the commands
#   below it do, and a line indented by four or more is a command, as written
#   under "see also:", indented lines are running text
# Written in CMake so that every build that builds lumora-host, cross builds
# included, makes the page with nothing but CMake.
cmake_minimum_required(VERSION 3.25)

# roff: backslashes, minus signs (an option's dashes, a negative number; not
# the hyphen inside a word) and a control character at the start of a line.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "--" "\\-\\-" text "${text}")
  string(REGEX REPLACE "(^|[^A-Za-z0-9\\])-" "\\1\\\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An item's term: its first word in bold, the rest as written.
function(roff_term out term)
  if(term MATCHES "^([^ ]+)( .*)?$")
    roff_escape(first "${CMAKE_MATCH_1}")
    roff_escape(rest "${CMAKE_MATCH_2}")
    set(${out} "\\fB${first}\\fR${rest}" PARENT_SCOPE)
  endif()
endfunction()

file(READ "${USAGE}" text)
# Lines as a list: semicolons in the text must not split it.
string(REPLACE ";" "<semicolon>" text "${text}")
# A backslash would escape the list separator that replaces the newline.
string(REPLACE "\\" "<backslash>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(synopsis "")
set(description "")
set(body "")
set(part "synopsis")
set(section "")
foreach(line IN LISTS lines)
  string(REPLACE "<semicolon>" ";" line "${line}")
  string(REPLACE "<backslash>" "\\" line "${line}")
  if(part STREQUAL "synopsis" AND line MATCHES "^(usage:)? +lumora-host(.*)$")
    roff_escape(rest "${CMAKE_MATCH_2}")
    string(APPEND synopsis "\\fBlumora-host\\fR${rest}\n.br\n")
  elseif(line STREQUAL "")
    if(part STREQUAL "synopsis")
      set(part "description")
    elseif(part STREQUAL "description" AND NOT description STREQUAL "")
      set(new_paragraph TRUE)
    endif()
  elseif(line MATCHES "^[^ ].*:$")
    set(part "sections")
    string(REGEX REPLACE ":$" "" heading "${line}")
    string(TOUPPER "${heading}" heading)
    roff_escape(heading "${heading}")
    string(APPEND body ".SH ${heading}\n")
    set(section "${heading}")
  elseif(part STREQUAL "sections" AND section STREQUAL "EXAMPLES" AND line MATCHES "^    (.*)$")
    roff_escape(command "${CMAKE_MATCH_1}")
    string(APPEND body ".nf\n.RS 4\n${command}\n.RE\n.fi\n")
  elseif(part STREQUAL "sections" AND section STREQUAL "EXAMPLES" AND line MATCHES "^  (.*)$")
    roff_escape(said "${CMAKE_MATCH_1}")
    string(APPEND body ".PP\n${said}\n")
  elseif(part STREQUAL "sections" AND section STREQUAL "SEE ALSO" AND line MATCHES "^  (.*)$")
    roff_escape(said "${CMAKE_MATCH_1}")
    string(APPEND body "${said}\n")
  elseif(part STREQUAL "sections" AND line MATCHES "^  ([^ ]+( [^ ]+)*)  +(.*)$")
    set(explanation "${CMAKE_MATCH_3}")
    roff_term(term "${CMAKE_MATCH_1}")
    roff_escape(explanation "${explanation}")
    string(APPEND body ".TP\n${term}\n${explanation}\n")
  elseif(part STREQUAL "sections" AND line MATCHES "^  ([^ ].*)$")
    roff_term(term "${CMAKE_MATCH_1}")
    string(APPEND body ".TP\n${term}\n")
  elseif(part STREQUAL "sections" AND line MATCHES "^   +(.*)$")
    roff_escape(more "${CMAKE_MATCH_1}")
    string(APPEND body "${more}\n")
  elseif(part STREQUAL "description")
    if(new_paragraph)
      string(APPEND description ".PP\n")
      set(new_paragraph FALSE)
    endif()
    roff_escape(escaped "${line}")
    string(APPEND description "${escaped}\n")
    string(APPEND plain_description "${line} ")
  else()
    roff_escape(escaped "${line}")
    string(APPEND body "${escaped}\n")
  endif()
endforeach()

# NAME: the description's first clause, as "lumora-host - loads a ...".
string(REGEX REPLACE "[:.] .*$" "" summary "${plain_description}")
string(SUBSTRING "${summary}" 0 1 initial)
string(TOLOWER "${initial}" initial)
string(SUBSTRING "${summary}" 1 -1 summary)
roff_escape(summary "${initial}${summary}")

file(WRITE "${OUTPUT}"
  ".\\\" Generated from tools/lumora-host/usage.txt (the text of lumora-host --help)\n"
  ".\\\" by tools/lumora-host/ManPage.cmake: edit those, not this page.\n"
  ".TH LUMORA-HOST 1 \"\" \"lumora-host ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\nlumora-host \\- ${summary}\n"
  ".SH SYNOPSIS\n${synopsis}"
  ".SH DESCRIPTION\n${description}"
  "${body}")
