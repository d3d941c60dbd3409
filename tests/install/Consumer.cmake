# cmake -DMODE=package|pkg-config -DPREFIX=<installed prefix> -DSOURCE=<consumer dir>
#       -DWORK=<dir> -DGENERATOR=<generator> -DCXX=<compiler> -DFLAGS=<extra flags>
#       -DVERSION=<x.y.z> -DLIBDIR=<libdir> -P Consumer.cmake
# Builds the consumer program and the README's example program against the
# installed library, through find_package (package) or with nothing but
# pkg-config's flags (pkg-config), runs the consumer (which writes boot
# entries into an empty variable directory) and the example (which lists
# them), and checks what they print. FLAGS carries the sanitizer options of a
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
  foreach(program IN ITEMS consumer:Main list-boot-entries:ListBootEntries
                           install-boot-entry:InstallBootEntry)
    string(REPLACE ":" ";" program ${program})
    list(GET program 0 name)
    list(GET program 1 source)
    run_or_fail("compile and link ${name}" ${CXX} -std=c++20 ${extra} ${SOURCE}/${source}.cpp
                ${pc_flags} -o ${WORK}/${name})
  endforeach()
else()
  message(FATAL_ERROR "MODE must be package or pkg-config")
endif()

# expect(<what> <status> <stdout> <stderr, or * for any> <command>...):
# runs the command and checks its exit status and what it prints.
function(expect what want_status want_out want_err)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL want_status OR NOT out STREQUAL want_out
     OR (NOT want_err STREQUAL "*" AND NOT err STREQUAL want_err))
    message(FATAL_ERROR "${what} (${MODE}): status ${status}\nstdout:\n${out}\n"
                        "expected status ${want_status} and:\n${want_out}stderr:\n${err}")
  endif()
endfunction()

set(vars ${WORK}/vars)
file(MAKE_DIRECTORY ${vars})
set(expected "qev-devicepath ${VERSION}
02010c00d041030a0000000001010600021f7fff0400
PciRoot(0x0)/Pci(0x1F,0x2)
unknown node name \"Pcie\" at character 14
0100000044004c0069006e0075007800000004012a0001000000000800000000000000100000000000003b1c2a4e0000000000000000000000000101040416005c0076006d006c0069006e0075007a0000007fff040072006f00
hex reads back
not a hexadecimal digit 'z' at character 3
optional data: WINDOWS, 8 bytes of text
070000000100
variable file of 3 bytes, shorter than the 4-byte attribute word
Boot0001 exists
variable name \"../BootOrder\" holds \"/\"
Boot0000 Boot0001 Boot0002 BootOrder
")
expect(consumer 0 "${expected}" * ${WORK}/consumer ${vars})

# The README's program lists what the consumer wrote, and says when a
# directory has no BootOrder.
set(expected "Boot0001* Linux\tHD(1,MBR,0x4E2A1C3B,0x800,0x1000)/\\vmlinuz
    text: ro
Boot0000* Windows Boot Manager\tHD(1,MBR,0x4E2A1C3B,0x800,0x1000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi
    text: WINDOWS
    hex: 0100000088000000780000003100000000007fff0400
Boot0002 Setup\tPciRoot(0x0)/Pci(0x1F,0x2)
    hex: 010203
")
expect(list-boot-entries 0 "${expected}" "" ${WORK}/list-boot-entries ${vars})
expect("list-boot-entries without a BootOrder" 1 "" "no BootOrder\n" ${WORK}/list-boot-entries
       ${WORK})
# The README's installer program adds an entry from a disk image's partition
# first in BootOrder, and the listing shows it first.
set(disk ${WORK}/disk.img)
execute_process(
  COMMAND sh -c "head -c 2097152 /dev/zero >'${disk}' &&
    printf '\\073\\034\\052\\116' | dd of='${disk}' bs=1 seek=440 conv=notrunc 2>/dev/null &&
    printf '\\000\\000\\000\\000\\357\\000\\000\\000\\000\\010\\000\\000\\000\\010\\000\\000' |
      dd of='${disk}' bs=1 seek=446 conv=notrunc 2>/dev/null &&
    printf '\\125\\252' | dd of='${disk}' bs=1 seek=510 conv=notrunc 2>/dev/null"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make the disk image ${disk}")
endif()
expect(install-boot-entry 0 "wrote Boot0003 (new entry, \"Example OS\")
wrote BootOrder 0003,0001,0000,0002
" "" ${WORK}/install-boot-entry ${vars} ${disk} 1 "\\EFI\\example\\grubx64.efi")
set(expected "Boot0003* Example OS\tHD(1,MBR,0x4E2A1C3B,0x800,0x800)/\\EFI\\example\\grubx64.efi
    text: root=LABEL=example ro quiet
")
execute_process(COMMAND ${WORK}/list-boot-entries ${vars} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
string(FIND "${listed}" "${expected}" at)
if(NOT status EQUAL 0 OR NOT at EQUAL 0)
  message(FATAL_ERROR "list-boot-entries after install-boot-entry (${MODE}): status ${status}\n"
                      "${listed}expected it to start with:\n${expected}")
endif()
expect("install-boot-entry on a partition that is not there" 1 ""
       "${disk}: partition 2 is empty (an unused MBR entry); nothing written\n"
       ${WORK}/install-boot-entry ${vars} ${disk} 2 "\\EFI\\x.efi")
message(STATUS "consumer built with ${MODE} converts both ways, lists the entries it wrote and "
               "installs one from a disk first in BootOrder")
