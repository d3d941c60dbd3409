# qev_installed_files(<var> <image ON|OFF> <libdir> [qev-raid|libqev-devicepath-dev]):
# the files an install puts under its prefix, relative to it (the
# per-configuration export file aside); with a package name, only that
# package's share of them.
function(qev_installed_files var image libdir)
  set(qev-raid
      bin/devpath
      bin/raidsim
      share/man/man1/devpath.1.gz
      share/man/man1/raidsim.1.gz
      share/bash-completion/completions/devpath
      share/bash-completion/completions/raidsim
      share/doc/qev-raid/copyright
      share/doc/qev-raid/changelog.gz)
  if(image)
    list(APPEND qev-raid share/qev-raid/QevRaidDriver.efi share/qev-raid/QevRaidDriver.txt
         share/qev-raid/QevDevicePath.efi share/qev-raid/QevDevicePath.txt)
  endif()
  set(libqev-devicepath-dev
      include/qev/BootEntries.hpp
      include/qev/DevicePath.hpp
      include/qev/Result.hpp
      include/qev/VariableFiles.hpp
      ${libdir}/libqev-devicepath.a
      ${libdir}/cmake/QevDevicePath/QevDevicePathConfig.cmake
      ${libdir}/cmake/QevDevicePath/QevDevicePathConfigVersion.cmake
      ${libdir}/cmake/QevDevicePath/QevDevicePathTargets.cmake
      ${libdir}/pkgconfig/qev-devicepath.pc
      share/doc/libqev-devicepath-dev/copyright
      share/doc/libqev-devicepath-dev/changelog.gz)
  if(ARGC GREATER 3)
    set(${var} ${${ARGV3}} PARENT_SCOPE)
  else()
    set(${var} ${qev-raid} ${libqev-devicepath-dev} PARENT_SCOPE)
  endif()
endfunction()

# The per-configuration export file, which the lists above leave out.
set(QEV_EXPORT_CONFIG_FILE "/cmake/QevDevicePath/QevDevicePathTargets-[a-z]+\\.cmake$")
