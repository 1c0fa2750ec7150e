include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Components as Debian splits a library (Packaging.cmake): "library" the shared
# object a program runs with, "development" what a host builds against.
install(TARGETS ORNA_TOOL_PCL EXPORT ORNA_TOOL_PCLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(FILES include/ORNA_TOOL_PCL.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(ORNA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ORNA_TOOL_PCL)
install(EXPORT ORNA_TOOL_PCLTargets NAMESPACE ORNA_TOOL_PCL:: DESTINATION ${ORNA_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/ORNA_TOOL_PCLConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ORNA_TOOL_PCLConfig.cmake INSTALL_DESTINATION ${ORNA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ORNA_TOOL_PCLConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ORNA_TOOL_PCLConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ORNA_TOOL_PCLConfigVersion.cmake
  DESTINATION ${ORNA_CMAKE_DIR}
  COMPONENT development)
