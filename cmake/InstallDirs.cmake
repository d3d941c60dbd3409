# The install directories (GNUInstallDirs), read by the install rules and by
# the tests of the installed layout. The library goes to the multiarch
# directory where the toolchain has one (lib/x86_64-linux-gnu on Debian),
# under any prefix: there pkg-config, its cross-compiling wrappers and
# find_package all look.
include_guard(GLOBAL)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (lib/<multiarch triplet>)")
endif()
include(GNUInstallDirs)
