# Run by cpack once the Debian package is made. CPack gives any package with a
# library under /usr/lib maintainer scripts that call ldconfig; the program's
# libraries are private (found through its run path), so they are taken out.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${package}
    RESULT_VARIABLE code OUTPUT_QUIET)
  file(REMOVE_RECURSE ${tree})
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not pack ${package}")
  endif()
endforeach()
