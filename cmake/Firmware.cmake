# Firmware folders build as freestanding C++: no exceptions, RTTI, unwind
# tables, C runtime or standard C++ headers. -nostdinc++ makes a stray
# <vector> or std:: fail to compile; clang also rejects global constructors.
# Every implicit conversion that may change a value, narrowing or of sign, is
# an error in firmware code under both compilers.
set(QEV_FIRMWARE_FLAGS
    -ffreestanding
    -fno-builtin
    -fno-exceptions
    -fno-rtti
    -fno-unwind-tables
    -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics
    -nostdinc++
    -Wshadow
    -Wimplicit-fallthrough
    -Wconversion
    -Wsign-conversion)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND QEV_FIRMWARE_FLAGS -Wglobal-constructors -Wexit-time-destructors)
endif()

# qev_firmware_library(NAME SOURCES... [DEPENDS lib...])
# A static library of firmware code for the host build. The image build
# compiles the same sources again for the firmware target.
function(qev_firmware_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QEV_FIRMWARE_FLAGS})
  # The host build may be called from many threads at once (the host API).
  target_compile_definitions(${name} PRIVATE QEV_HOST_BUILD)
  target_link_libraries(${name} PUBLIC qev_uefi ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY QEV_FIRMWARE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(src IN LISTS ARG_SOURCES)
    set_property(GLOBAL APPEND PROPERTY QEV_FIRMWARE_SOURCE_FILES
                 ${CMAKE_CURRENT_SOURCE_DIR}/${src})
  endforeach()
endfunction()

# The compiler flags of everything built for the firmware target with clang:
# the driver image and the test-only images of the QEMU scenario. LLP64
# target: long is 32 bits, which the code never relies on. No SSE (some
# firmware leaves it disabled), no red zone (interrupt handlers may run on the
# same stack), no stack protector (there is no runtime to report to).
set(QEV_IMAGE_BASE_CXX_FLAGS
    --target=x86_64-unknown-windows
    -std=c++20
    -O2
    ${QEV_FIRMWARE_FLAGS}
    -fno-stack-protector
    -mno-red-zone
    -mgeneral-regs-only
    -Wall
    -Wextra
    -Werror
    -Wglobal-constructors
    -Wexit-time-destructors
    -I${PROJECT_SOURCE_DIR})
