# cmake -DBUILD_DIR=<tree> -DWORK=<dir> -DIMAGE=ON|OFF -DLIBDIR=<libdir> -DVERSION=<x.y.z>
#       -P CheckDeb.cmake
# Builds the two Debian packages with cpack from the build tree's install
# rules and checks, from dpkg-deb, that each holds its share of the installed
# layout under /usr and has the control fields Debian's tools expect.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG dpkg REQUIRED)

file(REMOVE_RECURSE ${WORK})
# The Depends are computed by dpkg-shlibdeps; without it cpack cannot make
# the packages.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS)
  message("SKIP: dpkg-shlibdeps is not installed (Debian package dpkg-dev; .ci/run installs it)")
  cmake_language(EXIT 77)
endif()
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${WORK}
                        --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${output}")
endif()
# Every package states its Depends, so cpack has nothing to warn about.
if(output MATCHES "[^\n]*will have no dependencies[^\n]*")
  message(FATAL_ERROR "cpack: ${CMAKE_MATCH_0}")
endif()
execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB packages RELATIVE ${WORK} ${WORK}/*.deb)
list(SORT packages)
set(expected_packages libqev-devicepath-dev_${VERSION}_${arch}.deb qev-raid_${VERSION}_${arch}.deb)
if(NOT packages STREQUAL expected_packages)
  message(FATAL_ERROR "expected ${expected_packages} in ${WORK}, found: ${packages}")
endif()

# field(<var> <deb> <name>): the control field, empty when the package has none.
function(field var deb name)
  execute_process(COMMAND ${DPKG_DEB} --field ${WORK}/${deb} ${name} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(package IN ITEMS qev-raid libqev-devicepath-dev)
  set(deb ${package}_${VERSION}_${arch}.deb)
  execute_process(COMMAND ${DPKG_DEB} -c ${WORK}/${deb} RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${deb} failed: ${error}")
  endif()
  # Regular files only: "-rwxr-xr-x root/root 12345 2026-01-01 00:00 ./usr/bin/devpath".
  string(REGEX MATCHALL "(^|\n)-[^\n]* \\./usr/[^\n]*" lines "${listing}")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".* \\./usr/" "" file "${line}")
    list(APPEND found ${file})
  endforeach()
  list(FILTER found EXCLUDE REGEX "^${LIBDIR}${QEV_EXPORT_CONFIG_FILE}")
  qev_installed_files(expected ${IMAGE} ${LIBDIR} ${package})
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    list(APPEND failures "${deb}: files differ\n  expected: ${expected}\n  found:    ${found}\n"
         "dpkg-deb -c:\n${listing}")
  endif()
  foreach(name IN ITEMS Section Priority)
    field(value ${deb} ${name})
    if(value STREQUAL "")
      list(APPEND failures "${deb}: no ${name} field")
    endif()
  endforeach()
  field(homepage ${deb} Homepage)
  if(NOT homepage STREQUAL "")
    list(APPEND failures "${deb}: a Homepage field (${homepage}); the project has none")
  endif()
endforeach()

# The tools' Depends come from their binaries, with versions; the library's
# package is not among them.
field(depends qev-raid_${VERSION}_${arch}.deb Depends)
if(NOT depends MATCHES "(^|, )libc6 \\(>= [0-9]" OR depends MATCHES "libqev-devicepath")
  list(APPEND failures "qev-raid Depends '${depends}': want versioned libc6, not the library")
endif()
# The library's, on the C++ library it was compiled against; not on the tools.
field(depends libqev-devicepath-dev_${VERSION}_${arch}.deb Depends)
if(NOT depends MATCHES "^libstdc\\+\\+-[0-9]+-dev$")
  list(APPEND failures "libqev-devicepath-dev Depends '${depends}': want the libstdc++ dev package")
endif()
if(failures)
  string(JOIN "\n" failures ${failures})
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${packages} hold their shares of the installed layout")
