# cmake -DWORK=<dir with the .deb files> -DROOT=<dir> -DSOURCE=<consumer dir>
#       -DGENERATOR=<generator> -DCXX=<compiler> -DFLAGS=<extra flags> -DLIBDIR=<libdir>
#       -DVERSION=<x.y.z> -P DebRoot.cmake
# Unpacks qev-raid alone into a throwaway root and runs both tools from there
# (they need nothing of the library's package), then adds
# libqev-devicepath-dev and builds the consumer program against that root,
# through find_package and through pkg-config.
find_program(DPKG_DEB dpkg-deb REQUIRED)
file(GLOB packages ${WORK}/*.deb)
if(NOT packages)
  message("SKIP: no packages in ${WORK}: install_deb_contents did not make them")
  cmake_language(EXIT 77)
endif()
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})

function(unpack package)
  file(GLOB deb ${WORK}/${package}_*.deb)
  execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${ROOT}/root RESULT_VARIABLE status
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT deb)
    message(FATAL_ERROR "dpkg-deb -x '${deb}' failed (${status}): ${error}")
  endif()
endfunction()

# run(<expected stdout regex> command...): runs it and checks exit 0 and stdout.
function(run expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${ARGN}: status ${status}\nstdout:\n${out}\nwant:\n${expected}\n"
                        "stderr:\n${err}")
  endif()
endfunction()

unpack(qev-raid)
set(usr ${ROOT}/root/usr)
if(EXISTS ${usr}/include OR EXISTS ${usr}/${LIBDIR})
  message(FATAL_ERROR "qev-raid holds files of the library's package")
endif()
run("^devpath ${VERSION}\n$" ${usr}/bin/devpath --version)
run("^raidsim ${VERSION}\n$" ${usr}/bin/raidsim --version)
run("^02010c00d041030a0000000001010600021f7fff0400\n$" ${usr}/bin/devpath parse
    "PciRoot(0x0)/Pci(0x1F,0x2)")
run("\"entry_status\": \"EFI_SUCCESS\"" ${usr}/bin/raidsim --json)
if(EXISTS ${usr}/share/qev-raid/QevRaidDriver.efi)
  run("\"entry_status\": \"EFI_SUCCESS\"" ${usr}/bin/raidsim --json
      --image ${usr}/share/qev-raid/QevRaidDriver.efi)
endif()

unpack(libqev-devicepath-dev)
foreach(mode IN ITEMS package pkg-config)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DPREFIX=${usr} -DSOURCE=${SOURCE}
                          -DWORK=${ROOT}/consumer-${mode} -DGENERATOR=${GENERATOR} -DCXX=${CXX}
                          -DFLAGS=${FLAGS} -DVERSION=${VERSION} -DLIBDIR=${LIBDIR}
                          -P ${CMAKE_CURRENT_LIST_DIR}/Consumer.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer (${mode}) against the unpacked packages:\n${out}")
  endif()
endforeach()
message(STATUS "both packages work from a throwaway root")
