# cmake -DMODE=package|pkg-config -DPREFIX=<installed prefix> -DSOURCE=<consumer dir>
#       -DWORK=<dir> -DGENERATOR=<generator> -DCXX=<compiler> -DFLAGS=<extra flags>
#       -DVERSION=<x.y.z> -DLIBDIR=<libdir> -P Consumer.cmake
# Builds the consumer program against the installed library, through
# find_package (package) or with nothing but pkg-config's flags (pkg-config),
# runs it and checks what it prints. FLAGS carries the sanitizer options of a
# sanitizer build, whose library needs them at link time.
# The installed header compiles without a warning under strict flags, as a
# careful consumer builds.
set(warnings "-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror")
separate_arguments(extra UNIX_COMMAND "${FLAGS} ${warnings}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

if(MODE STREQUAL "package")
  run_or_fail("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
              -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
              -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DCMAKE_CXX_FLAGS=${FLAGS} ${warnings}"
              "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  file(STRINGS ${WORK}/CMakeCache.txt found REGEX "^QevDevicePath_DIR:")
  if(NOT found STREQUAL "QevDevicePath_DIR:PATH=${PREFIX}/${LIBDIR}/cmake/QevDevicePath")
    message(FATAL_ERROR "the package came from elsewhere: ${found}")
  endif()
  run_or_fail("build" ${CMAKE_COMMAND} --build ${WORK})
elseif(MODE STREQUAL "pkg-config")
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs qev-devicepath RESULT_VARIABLE status
                  OUTPUT_VARIABLE pc_flags ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs qev-devicepath failed: ${error}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run_or_fail("compile and link" ${CXX} -std=c++20 ${extra} ${SOURCE}/main.cpp ${pc_flags}
              -o ${WORK}/consumer)
else()
  message(FATAL_ERROR "MODE must be package or pkg-config")
endif()

execute_process(COMMAND ${WORK}/consumer RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE error)
set(expected "qev-devicepath ${VERSION}
02010c00d041030a0000000001010600021f7fff0400
PciRoot(0x0)/Pci(0x1F,0x2)
unknown node name \"Pcie\" at character 14
0100000044004c0069006e0075007800000004012a0001000000000800000000000000100000000000003b1c2a4e0000000000000000000000000101040416005c0076006d006c0069006e0075007a0000007fff040072006f00
hex reads back
not a hexadecimal digit 'z' at character 3
")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "consumer (${MODE}): status ${status}\noutput:\n${output}\nexpected:\n"
                      "${expected}stderr:\n${error}")
endif()
message(STATUS "consumer built with ${MODE} converts both ways")
