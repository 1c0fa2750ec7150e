# `cpack -G DEB` in a build directory: one Debian package with the library,
# its header and CMake package, the orna tool and the samples.
set(CPACK_PACKAGE_NAME "orna-tool-pcl")
set(CPACK_PACKAGE_VENDOR "ORNA_TOOL_PCL developers")
set(CPACK_PACKAGE_CONTACT "ORNA_TOOL_PCL developers <orna-tool-pcl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Laser-scanner capture sets as layered point clouds (PCL), with the orna tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The runtime libraries come from dpkg-shlibdeps; a host's build needs PCL's headers as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpcl-dev (>= 1.13), libeigen3-dev")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb")
include(CPack)
