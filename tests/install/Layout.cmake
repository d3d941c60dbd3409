# qev_installed_files(<var> <image ON|OFF>): the files an install puts under
# its prefix, relative to it (the per-configuration export file aside).
function(qev_installed_files var image)
  set(files
      bin/devpath
      bin/raidsim
      include/qev/DevicePath.hpp
      lib/libqev-devicepath.a
      lib/cmake/QevDevicePath/QevDevicePathConfig.cmake
      lib/cmake/QevDevicePath/QevDevicePathConfigVersion.cmake
      lib/cmake/QevDevicePath/QevDevicePathTargets.cmake
      lib/pkgconfig/qev-devicepath.pc
      share/man/man1/devpath.1
      share/man/man1/raidsim.1
      share/bash-completion/completions/devpath
      share/bash-completion/completions/raidsim)
  if(image)
    list(APPEND files share/qev-raid/QevRaidDriver.efi share/qev-raid/QevRaidDriver.txt
         share/qev-raid/QevDevicePath.efi share/qev-raid/QevDevicePath.txt)
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()
