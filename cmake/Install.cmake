# What `cmake --install` (and the install target) puts under the prefix, and
# the Debian package `cpack -G DEB` makes of the same rules:
#   bin/devpath, bin/raidsim
#   include/qev/DevicePath.hpp, lib/libqev-devicepath.a
#   lib/cmake/QevDevicePath/ (find_package(QevDevicePath CONFIG) -> Qev::DevicePath)
#   lib/pkgconfig/qev-devicepath.pc
#   share/man/man1/devpath.1, raidsim.1
#   share/bash-completion/completions/devpath, raidsim
#   share/qev-raid/QevRaidDriver.efi and QevRaidDriver.txt, when the image is built
#   share/qev-raid/QevDevicePath.efi and QevDevicePath.txt, likewise
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QEV_INSTALL_STAGING ${PROJECT_BINARY_DIR}/install-files)

# Builds everything the install rules copy, and nothing else (no tests or
# benchmarks): what scripts/run builds, so that `cmake --install` works after it.
add_custom_target(qev_installed)

foreach(tool IN ITEMS devpath raidsim)
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_dependencies(qev_installed ${tool})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${tool}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/completion/${tool}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# The host library and the two ways other builds find it.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QevDevicePath)
install(TARGETS qev_devicepath EXPORT QevDevicePathTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
add_dependencies(qev_installed qev_devicepath)
install(FILES ${PROJECT_SOURCE_DIR}/api/include/qev/DevicePath.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qev)
install(EXPORT QevDevicePathTargets NAMESPACE Qev:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QevDevicePathConfig.cmake.in
                              ${QEV_INSTALL_STAGING}/QevDevicePathConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${QEV_INSTALL_STAGING}/QevDevicePathConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${QEV_INSTALL_STAGING}/QevDevicePathConfig.cmake
              ${QEV_INSTALL_STAGING}/QevDevicePathConfigVersion.cmake
        DESTINATION ${package_dir})

# The .pc file finds the prefix from its own place, so it stays right for
# `cmake --install --prefix` and inside the package.
file(RELATIVE_PATH QEV_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QEV_PC_PREFIX "${QEV_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qev-devicepath.pc.in
               ${QEV_INSTALL_STAGING}/qev-devicepath.pc @ONLY)
install(FILES ${QEV_INSTALL_STAGING}/qev-devicepath.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The firmware image, with the configuration-space base it was built for.
get_property(QEV_INSTALL_IMAGE GLOBAL PROPERTY QEV_IMAGE_FILE)
if(QEV_INSTALL_IMAGE)
  get_filename_component(QEV_IMAGE_NAME ${QEV_INSTALL_IMAGE} NAME)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/QevRaidDriver.txt.in
                 ${QEV_INSTALL_STAGING}/QevRaidDriver.txt @ONLY)
  install(FILES ${QEV_INSTALL_IMAGE} ${QEV_INSTALL_STAGING}/QevRaidDriver.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qev-raid)
  # The image's target is declared once the whole tree is read.
  add_dependencies(qev_installed raid_driver_image)
endif()
get_property(QEV_INSTALL_PROVIDER_IMAGE GLOBAL PROPERTY QEV_PROVIDER_IMAGE_FILE)
if(QEV_INSTALL_PROVIDER_IMAGE)
  get_filename_component(QEV_PROVIDER_IMAGE_NAME ${QEV_INSTALL_PROVIDER_IMAGE} NAME)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/QevDevicePath.txt.in
                 ${QEV_INSTALL_STAGING}/QevDevicePath.txt @ONLY)
  install(FILES ${QEV_INSTALL_PROVIDER_IMAGE} ${QEV_INSTALL_STAGING}/QevDevicePath.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qev-raid)
  add_dependencies(qev_installed device_path_image)
endif()

# cpack -G DEB (from the build tree): one package of everything above.
set(CPACK_PACKAGE_NAME qev-raid)
set(CPACK_PACKAGE_VENDOR "QEV firmware team")
set(CPACK_PACKAGE_CONTACT "QEV firmware team <firmware@qev.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "QEV RAID-mode UEFI driver image, its simulator and the device-path tools and library")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
include(CPack)
