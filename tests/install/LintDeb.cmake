# cmake -DWORK=<dir with the .deb files> -P LintDeb.cmake
# Runs lintian on every package there; any error or warning fails. Exit
# status 77 (skipped) where lintian is not installed.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("SKIP: lintian is not installed (Debian package lintian; .ci/run installs it)")
  cmake_language(EXIT 77)
endif()
file(GLOB packages ${WORK}/*.deb)
if(NOT packages)
  message("SKIP: no packages in ${WORK}: install_deb_contents did not make them")
  cmake_language(EXIT 77)
endif()
# Informational tags stay out; every error and warning counts.
execute_process(COMMAND ${LINTIAN} --no-cfg --display-level ">=warning" ${packages}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" tags "${output}")
if(tags OR NOT status EQUAL 0)
  message(FATAL_ERROR "lintian (status ${status}):\n${output}${error}")
endif()
message(STATUS "lintian reports no error and no warning on ${packages}")
