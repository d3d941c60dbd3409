# cmake -DREADME=<README.md> -DPROGRAM=<source file> -P ReadmeExample.cmake
# Checks that README.md shows the program exactly as the file holds it, as an
# indented code block (four spaces a line, blank lines blank), so that the
# example the install tests build is the one the README prints.
file(READ ${README} readme)
file(READ ${PROGRAM} program)
string(REGEX REPLACE "\n$" "" block "${program}")
string(REPLACE "\n" "\n    " block "    ${block}")
# Blank lines carry no indent; twice, for blank lines in a row.
string(REPLACE "\n    \n" "\n\n" block "${block}")
string(REPLACE "\n    \n" "\n\n" block "${block}")
string(FIND "${readme}" "\n\n${block}\n\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${PROGRAM} as it is: copy the file into the "
                      "README as a code block indented by four spaces")
endif()
message(STATUS "the README shows ${PROGRAM} as it is")
