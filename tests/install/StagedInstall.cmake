# cmake -DBUILD_DIR=<tree> -DPREFIX=<dir> -DVERSION=<x.y.z> -DIMAGE=ON|OFF -DLIBDIR=<libdir>
#       -P StagedInstall.cmake
# Installs the build tree into an empty PREFIX, checks that it holds exactly
# the installed layout, and runs both installed tools' --version.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

qev_installed_files(expected ${IMAGE} ${LIBDIR})
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(FILTER found EXCLUDE REGEX "^${LIBDIR}${QEV_EXPORT_CONFIG_FILE}")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed files differ\n  expected: ${expected}\n  found:    ${found}")
endif()

foreach(tool IN ITEMS devpath raidsim)
  execute_process(COMMAND ${PREFIX}/bin/${tool} --version RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "${tool} ${VERSION}\n")
    message(FATAL_ERROR "${PREFIX}/bin/${tool} --version: status ${status}, output '${output}' "
                        "(expected '${tool} ${VERSION}'), stderr '${error}'")
  endif()
endforeach()
message(STATUS "installed layout and --version of both tools are right")
