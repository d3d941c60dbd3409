# What `cmake --install` (and the install target) puts under the prefix, and
# the two Debian packages `cpack -G DEB` makes of the same rules:
#   qev-raid (components tools and images, and whatever install rule names no
#   component; `cmake --install --component images` installs the images alone):
#     bin/devpath, bin/raidsim
#     share/man/man1/devpath.1.gz, raidsim.1.gz
#     share/bash-completion/completions/devpath, raidsim
#     share/qev-raid/: the firmware images and their records, when built
#       (QevRaidDriver.efi/.txt, QevDevicePath.efi/.txt); the signed images
#       when the build signs them (QEV_SIGNING_KEY, QEV_SIGNING_CERT)
#     share/doc/qev-raid/copyright, changelog.gz
#   libqev-devicepath-dev (component dev):
#     include/qev/DevicePath.hpp, Result.hpp, VariableFiles.hpp, BootEntries.hpp,
#     LIBDIR/libqev-devicepath.a
#     LIBDIR/cmake/QevDevicePath/ (find_package(QevDevicePath CONFIG) -> Qev::DevicePath)
#     LIBDIR/pkgconfig/qev-devicepath.pc
#   (LIBDIR: lib/<multiarch triplet> where the toolchain has one, else lib)
#     share/doc/libqev-devicepath-dev/copyright, changelog.gz
include(${CMAKE_CURRENT_LIST_DIR}/InstallDirs.cmake)
include(CMakePackageConfigHelpers)

set(QEV_INSTALL_STAGING ${PROJECT_BINARY_DIR}/install-files)

# Builds everything the install rules copy, and nothing else (no tests or
# benchmarks): what scripts/run builds, so that `cmake --install` works after it.
add_custom_target(qev_installed)

set(QEV_TOOLS_PACKAGE qev-raid)
set(QEV_DEV_PACKAGE libqev-devicepath-dev)

# gzip -9n: the most compression, and no name or time stamp in the file, so
# the same input gives the same bytes (as Debian wants of man pages and
# changelogs).
find_program(QEV_GZIP gzip REQUIRED)
function(qev_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${QEV_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(qev_gzip_${ARGV2} ALL DEPENDS ${output})
  add_dependencies(qev_installed qev_gzip_${ARGV2})
endfunction()

foreach(tool IN ITEMS devpath raidsim)
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  add_dependencies(qev_installed ${tool})
  qev_gzip(${PROJECT_SOURCE_DIR}/docs/man/${tool}.1 ${QEV_INSTALL_STAGING}/${tool}.1.gz man_${tool})
  install(FILES ${QEV_INSTALL_STAGING}/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT tools)
endforeach()
# The completions, written at build time from the tools' option rows.
install(FILES ${QEV_DEVPATH_COMPLETION} ${QEV_RAIDSIM_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
add_dependencies(qev_installed devpath_completion raidsim_completion)

# Each package's copyright file and changelog, from packaging/debian/. The
# changelog's latest entry must be the project's version.
set(QEV_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
file(STRINGS ${QEV_DEBIAN_DIR}/changelog QEV_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT QEV_CHANGELOG_HEAD MATCHES "^qev-raid \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${QEV_CHANGELOG_HEAD}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
qev_gzip(${QEV_DEBIAN_DIR}/changelog ${QEV_INSTALL_STAGING}/changelog.gz changelog)
foreach(component IN ITEMS tools dev)
  string(TOUPPER ${component} upper)
  install(FILES ${QEV_DEBIAN_DIR}/copyright ${QEV_INSTALL_STAGING}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QEV_${upper}_PACKAGE} COMPONENT ${component})
endforeach()

# The host library and the two ways other builds find it.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QevDevicePath)
install(TARGETS qev_devicepath EXPORT QevDevicePathTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
add_dependencies(qev_installed qev_devicepath)
install(FILES ${PROJECT_SOURCE_DIR}/api/include/qev/BootEntries.hpp
              ${PROJECT_SOURCE_DIR}/api/include/qev/DevicePath.hpp
              ${PROJECT_SOURCE_DIR}/host/include/qev/Result.hpp
              ${PROJECT_SOURCE_DIR}/api/include/qev/VariableFiles.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qev COMPONENT dev)
install(EXPORT QevDevicePathTargets NAMESPACE Qev:: DESTINATION ${package_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QevDevicePathConfig.cmake.in
                              ${QEV_INSTALL_STAGING}/QevDevicePathConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${QEV_INSTALL_STAGING}/QevDevicePathConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${QEV_INSTALL_STAGING}/QevDevicePathConfig.cmake
              ${QEV_INSTALL_STAGING}/QevDevicePathConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT dev)

# The .pc file finds the prefix from its own place, so it stays right for
# `cmake --install --prefix` and inside the package.
file(RELATIVE_PATH QEV_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QEV_PC_PREFIX "${QEV_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qev-devicepath.pc.in
               ${QEV_INSTALL_STAGING}/qev-devicepath.pc @ONLY)
install(FILES ${QEV_INSTALL_STAGING}/qev-devicepath.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# qev_install_image(<property> <record> <target>): the firmware image whose
# path the global property holds, beside its record file (<record>.txt, made
# from cmake/<record>.txt.in with @QEV_IMAGE_NAME@ the image's file name);
# nothing when the image is not built. The image's target is declared once
# the whole tree is read.
function(qev_install_image property record target)
  get_property(image GLOBAL PROPERTY ${property})
  if(NOT image)
    return()
  endif()
  get_filename_component(QEV_IMAGE_NAME ${image} NAME)
  # A signed build installs the signed image under the same name.
  get_property(signed GLOBAL PROPERTY ${property}_SIGNED)
  set(QEV_IMAGE_SIGNATURE none)
  if(signed)
    set(image ${signed})
    get_property(time GLOBAL PROPERTY QEV_SIGNING_TIME_USED)
    if(time STREQUAL "")
      set(time "the time of the build")
    else()
      set(time "${time} UTC")
    endif()
    set(QEV_IMAGE_SIGNATURE "Authenticode SHA-256 (sbsign), signing time ${time}")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${record}.txt.in
                 ${QEV_INSTALL_STAGING}/${record}.txt @ONLY)
  install(FILES ${image} ${QEV_INSTALL_STAGING}/${record}.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qev-raid COMPONENT images)
  add_dependencies(qev_installed ${target})
endfunction()
# The RAID driver, with the configuration-space base it was built for, and
# the device-path provider.
qev_install_image(QEV_IMAGE_FILE QevRaidDriver raid_driver_image)
qev_install_image(QEV_PROVIDER_IMAGE_FILE QevDevicePath device_path_image)

# cpack -G DEB (from the build tree): two packages. Every component of the
# runtime group (tools, images, and the one of install rules that name none) goes to
# qev-raid; the dev component to libqev-devicepath-dev, which the tools do not
# need. Binaries are stripped, and their Depends come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME ${QEV_TOOLS_PACKAGE})
set(CPACK_PACKAGE_VENDOR "QEV firmware team")
set(CPACK_PACKAGE_CONTACT "QEV firmware team <firmware@qev.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QEV_TOOLS_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "QEV RAID-mode UEFI driver image, its simulator and device-path tools
The QEV RAID-mode driver is a UEFI boot-service driver for x86-64 platform
firmware: it keeps the QEV_RAID variable in line with the platform's RAID
setting and hands the NVM Express controllers to the platform RAID service.

This package holds the driver's firmware images with their build records,
raidsim, which runs the driver on a simulated platform and prints every
firmware call it makes, and devpath, which converts UEFI device paths between
text and bytes and lists and changes the firmware's boot entries.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QEV_DEV_PACKAGE})
# The static library holds no binary for dpkg-shlibdeps to read, but its
# objects were compiled against this compiler's C++ library, whose headers and
# link library of that version or later a program built with it needs: the
# package holding them (libstdc++-12-dev with GCC 12 on Debian) is its Depends.
# Where dpkg does not know the file the package has none, and cpack says so.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                OUTPUT_VARIABLE QEV_CXX_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
cmake_path(NORMAL_PATH QEV_CXX_LIBRARY)
find_program(QEV_DPKG_QUERY dpkg-query)
if(QEV_DPKG_QUERY AND IS_ABSOLUTE "${QEV_CXX_LIBRARY}")
  execute_process(COMMAND ${QEV_DPKG_QUERY} -S ${QEV_CXX_LIBRARY} OUTPUT_VARIABLE owner
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND owner MATCHES "^([a-z0-9.+-]+)(:[a-z0-9-]+)?: ")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${CMAKE_MATCH_1})
  endif()
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "UEFI device-path text library for C++20 programs (static)
A host library that converts UEFI device paths between their UTF-8 text form
and their binary form, checks texts strictly, and reads and writes
EFI_LOAD_OPTION data, without any firmware set-up.

This package holds the static library, its header, a CMake package
(find_package(QevDevicePath CONFIG)) and a pkg-config file.")
include(CPack)
cpack_add_component_group(runtime)
cpack_add_component_group(development)
cpack_add_component(tools GROUP runtime)
cpack_add_component(images GROUP runtime)
cpack_add_component(Unspecified GROUP runtime)
cpack_add_component(dev GROUP development)
