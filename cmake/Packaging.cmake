# `cpack` in a build directory makes the Debian packages, split as Debian splits
# a library, one install component each (Install.cmake, tools/, python/):
#   liborna-tool-pcl0     library        the shared library, named after its SONAME
#   liborna-tool-pcl0-viewer viewer      its viewer's window, a module it loads when
#                                        first asked to show (VTK, X), recommended
#   liborna-tool-pcl-dev  development    the header, the CMake package, the .so link
#   orna                  tool           the orna tool, its manual page, the samples
#   python3-orna          python_system  the Python package, when it is built
# The version is PROJECT_VERSION, then the Debian revision of the latest entry
# of debian/changelog. dpkg-shlibdeps finds the runtime libraries of each.
set(ORNA_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(ORNA_PACKAGE_CONTACT "ORNA_TOOL_PCL developers <orna-tool-pcl@example.org>"
  CACHE STRING "The Maintainer of the Debian packages")

# The latest entry's heading: "SOURCE (UPSTREAM-REVISION) DISTRIBUTION; urgency=...".
file(STRINGS ${ORNA_DEBIAN_DIR}/changelog ORNA_DEBIAN_HEADING LIMIT_COUNT 1)
if(NOT ORNA_DEBIAN_HEADING MATCHES "^([a-z0-9][a-z0-9.+-]+) \\(([^ ()]+)-([^- ()]+)\\) ")
  message(FATAL_ERROR "${ORNA_DEBIAN_DIR}/changelog: its first line is no entry's heading")
endif()
set(ORNA_DEBIAN_SOURCE ${CMAKE_MATCH_1})
set(ORNA_DEBIAN_REVISION ${CMAKE_MATCH_3})
if(NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
  message(WARNING "${ORNA_DEBIAN_DIR}/changelog: the latest entry is for ${CMAKE_MATCH_2}, the project is "
    "${PROJECT_VERSION}; add an entry for it before making packages")
endif()

set(ORNA_DEBIAN_LIBRARY_PACKAGE liborna-tool-pcl${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${ORNA_DEBIAN_LIBRARY_PACKAGE})
set(ORNA_DEBIAN_VIEWER_PACKAGE ${ORNA_DEBIAN_LIBRARY_PACKAGE}-viewer)
set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME ${ORNA_DEBIAN_VIEWER_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liborna-tool-pcl-dev)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME orna)
set(CPACK_DEBIAN_PYTHON_SYSTEM_PACKAGE_NAME python3-orna)
set(CPACK_COMPONENTS_ALL library viewer development tool)
if(TARGET _orna)
  list(APPEND CPACK_COMPONENTS_ALL python_system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME ${ORNA_DEBIAN_SOURCE})
set(CPACK_PACKAGE_VENDOR "ORNA_TOOL_PCL developers")
set(CPACK_PACKAGE_CONTACT "${ORNA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORNA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${ORNA_DEBIAN_SOURCE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package depends on the runtime libraries its binaries link. Ours is not
# installed on the packaging machine: dpkg-shlibdeps finds it in the build tree,
# and the packages that link it depend on the library package by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "laser-scanner capture sets as layered point clouds (shared library)
ORNA_TOOL_PCL reads laser-scanner capture sets (a base PLY file and its
companion layers: RGB, thermal, reflectance) as layered point clouds over the
Point Cloud Library, converts PTX scans into PLY files and shows the layers in
a 3-D viewer.

This package holds the shared library that programs built with it run on.")
# The library's ABI promise (a program built with this version runs with any
# later one of the same SONAME), and ldconfig's run once per dpkg transaction.
configure_file(${ORNA_DEBIAN_DIR}/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
configure_file(${ORNA_DEBIAN_DIR}/triggers ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_BINARY_DIR}/debian/triggers)

# A machine that only reads (a server converting scans) installs the library
# without the viewer and the window system under it; everyone else gets the
# viewer too, as Recommends are installed by default.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS ${ORNA_DEBIAN_VIEWER_PACKAGE})

set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION libs)
# The module is the library's own: built with it, it fits that version only.
set(CPACK_COMPONENT_VIEWER_DEPENDS library)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "laser-scanner capture sets as layered point clouds (3-D viewer)
ORNA_TOOL_PCL reads laser-scanner capture sets (a base PLY file and its
companion layers: RGB, thermal, reflectance) as layered point clouds over the
Point Cloud Library, converts PTX scans into PLY files and shows the layers in
a 3-D viewer.

This package holds the viewer's window, which the library loads when a
program first asks it to show a set: without it the library reads and
converts as before, and the viewer says it is missing.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
# A host's build finds PCL and Eigen through the CMake package (ORNA_TOOL_PCLConfig.cmake).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libpcl-dev (>= 1.13), libeigen3-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "laser-scanner capture sets as layered point clouds (development files)
ORNA_TOOL_PCL reads laser-scanner capture sets (a base PLY file and its
companion layers: RGB, thermal, reflectance) as layered point clouds over the
Point Cloud Library, converts PTX scans into PLY files and shows the layers in
a 3-D viewer.

This package holds what a host program is built with: the header
ORNA_TOOL_PCL.h, the CMake package (find_package(ORNA_TOOL_PCL)) and the
link to the shared library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
# orna view opens the library's viewer.
set(CPACK_COMPONENT_TOOL_DEPENDS library viewer)
# Pictures without a screen start a private X server.
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS xvfb)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line tool for laser-scanner capture sets
orna opens a capture set of layered point clouds (a base PLY file and its
companion layers) and prints a table of its layers, converts PTX scans into
PLY files, shows the layers in a 3-D viewer and draws them into a PNG picture,
also without a screen.

This package also holds a small synthetic capture set and scan in
/usr/share/ORNA_TOOL_PCL/samples.")

set(CPACK_DEBIAN_PYTHON_SYSTEM_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_SYSTEM_DEPENDS library)
if(TARGET _orna)
  # The extension module is built for one Python version (python/ says which).
  math(EXPR next_minor "${ORNA_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_SYSTEM_PACKAGE_DEPENDS
    "python3 (>= 3.${ORNA_PYTHON_MINOR}~), python3 (<< 3.${next_minor}), python3-numpy")
endif()
# orna.snapshot runs the orna tool.
set(CPACK_DEBIAN_PYTHON_SYSTEM_PACKAGE_SUGGESTS orna)
set(CPACK_DEBIAN_PYTHON_SYSTEM_DESCRIPTION "laser-scanner capture sets as NumPy arrays (Python 3)
The orna package opens capture sets of layered point clouds (a base PLY file
and its companion layers) and reads their layers into NumPy arrays over the
ORNA_TOOL_PCL library; it also converts PTX scans into PLY files and draws
snapshots of a set through the orna tool.")

# Each package's copyright file and compressed changelog, in its own doc directory;
# only packages have them, not an install into a prefix.
orna_gzip(orna_debian_changelog ${ORNA_DEBIAN_DIR}/changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} name)
  install(FILES ${ORNA_DEBIAN_DIR}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${name}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
include(CPack)
