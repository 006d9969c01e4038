# What "cmake --install" puts where, in the GNU directories, and the Debian
# package that "cpack -G DEB" builds from the same rules. The modules have
# their rules beside their targets (src/backends/window/, src/backends/codecs/):
# LIBDIR/pixmar, where the programs look for them from their own location.
include(GNUInstallDirs)

install(TARGETS pixmar pixmar-mono RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES docs/man/pixmar.1 docs/man/pixmar-mono.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/man/fr/pixmar.1 docs/man/fr/pixmar-mono.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)

# bash-completion loads a command's completion from a file of the command's
# name, so the one script (which completes both programs) goes in twice.
set(PIXMAR_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completions/pixmar.bash DESTINATION ${PIXMAR_COMPLETIONS_DIR} RENAME pixmar)
install(FILES completions/pixmar.bash DESTINATION ${PIXMAR_COMPLETIONS_DIR} RENAME pixmar-mono)

install(FILES README.md docs/COMPATIBILITY.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links find them from the installed copy.
install(DIRECTORY docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png")

# The page that runs both programs in a browser, when it has been built
# (scripts/build-web.sh builds it with Emscripten, apart from this tree).
set(PIXMAR_WEB_PAGE "" CACHE FILEPATH
  "pixmar.html made by scripts/build-web.sh, installed in DATADIR/pixmar (none when empty)")
if(PIXMAR_WEB_PAGE)
  install(FILES ${PIXMAR_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmar)
endif()

# The Debian package, installed under /usr whatever prefix the tree was
# configured for: the programs find their window module from their own place.
set(PIXMAR_MAINTAINER "Pixmar maintainers <pixmar@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PIXMAR_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert pictures into HP48 graphic objects")
# Each line of the string is a line of the description; cpack indents them.
set(CPACK_PACKAGE_DESCRIPTION "pixmar and pixmar-mono turn a picture (PNG, JPEG, GIF, WebP, BMP or
netpbm) into an HP48 graphic object (GROB) in the calculator's ASCII
transfer form: a .gfx text file, ready to be sent with Kermit and stored in
PICT. pixmar writes four grey levels as two bit planes; pixmar-mono writes
black and white, with a fixed pattern for the middle tone. The tones that
the thresholds leave undecided are chosen with one key each, on a preview
shown in a window, in the terminal, or answered from a script. The
programs speak French.")
# The programs run without SDL2 (the page is then shown in the terminal):
# only the window module needs it, and it is only recommended.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
# Depends comes from the shared libraries of the two programs and of the
# picture decoders' modules: CPack's own scan (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
# reads every ELF file of the package, the window module too, and would make
# SDL2 a dependency.
set(PIXMAR_DEPENDS_FROM "$<TARGET_FILE:pixmar>;$<TARGET_FILE:pixmar-mono>")
foreach(module pixmar-png pixmar-jpeg pixmar-gif pixmar-webp)
  if(TARGET ${module})
    string(APPEND PIXMAR_DEPENDS_FROM ";$<TARGET_FILE:${module}>")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/PixmarCPackConfig.cmake.in
  ${CMAKE_BINARY_DIR}/PixmarCPackConfig.cmake.genex @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/PixmarCPackConfig.cmake
  INPUT ${CMAKE_BINARY_DIR}/PixmarCPackConfig.cmake.genex)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PixmarCPackConfig.cmake)
include(CPack)
