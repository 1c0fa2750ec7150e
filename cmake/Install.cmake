include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Components as Debian splits a library (Packaging.cmake): "library" the shared
# object a program runs with, "viewer" its window, "development" what a host
# builds against.
install(TARGETS ORNA_TOOL_PCL EXPORT ORNA_TOOL_PCLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
# The viewer's window, the module the library loads from beside itself on the
# first visualizar(): a component of its own, which a host that only reads
# can do without, and VTK with it.
install(TARGETS ORNA_TOOL_PCL_viewer LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${ORNA_VIEWER_MODULE_DIR} COMPONENT viewer)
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
