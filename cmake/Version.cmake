# The project version for host programs: QevVersion.h, generated in the build
# tree from project(... VERSION ...), through the interface target qev_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/QevVersion.h.in ${PROJECT_BINARY_DIR}/generated/QevVersion.h
               @ONLY)
add_library(qev_version INTERFACE)
target_include_directories(qev_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
