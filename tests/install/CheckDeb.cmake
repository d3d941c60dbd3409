# cmake -DBUILD_DIR=<tree> -DWORK=<dir> -DIMAGE=ON|OFF -P CheckDeb.cmake
# Builds the Debian package with cpack from the build tree's install rules and
# checks, from `dpkg-deb -c`, that it holds the installed layout under /usr.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_program(DPKG_DEB dpkg-deb REQUIRED)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${WORK}
                        --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${output}")
endif()
file(GLOB packages ${WORK}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${WORK}, found: ${packages}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${packages} RESULT_VARIABLE status
                OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c ${packages} failed: ${error}")
endif()
# Regular files only: "-rwxr-xr-x root/root 12345 2026-01-01 00:00 ./usr/bin/devpath".
string(REGEX MATCHALL "(^|\n)-[^\n]* \\./usr/[^\n]*" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* \\./usr/" "" file "${line}")
  list(APPEND found ${file})
endforeach()
list(FILTER found EXCLUDE REGEX "^lib/cmake/QevDevicePath/QevDevicePathTargets-[a-z]+\\.cmake$")
qev_installed_files(expected ${IMAGE})
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "package files differ\n  expected: ${expected}\n  found:    ${found}\n"
                      "dpkg-deb -c:\n${listing}")
endif()
message(STATUS "${packages} holds the installed layout")
