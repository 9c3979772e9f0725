# Test driver: installs the build into a throw-away prefix and packs it as a
# Debian package, then checks both the way a user would meet them.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DDESKTOP_ID=... -DVERSION=... [-DTEST_KEY=ON] -P check_install.cmake
cmake_minimum_required(VERSION 3.25)

# A step of an instrumented build (the sanitizer run sets ASAN_OPTIONS) runs several times slower.
if(DEFINED ENV{ASAN_OPTIONS})
  set(STEP_TIMEOUT 600)
else()
  set(STEP_TIMEOUT 120)
endif()

function(run)
  cmake_parse_arguments(PARSE_ARGV 0 RUN "" "OUTPUT;ERROR" "COMMAND")
  execute_process(COMMAND ${RUN_COMMAND} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT ${STEP_TIMEOUT})
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${RUN_COMMAND}")
    message(FATAL_ERROR "${shown} failed (${code}):\n${out}\n${err}")
  endif()
  if(RUN_OUTPUT)
    set(${RUN_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
  if(RUN_ERROR)
    set(${RUN_ERROR} "${err}" PARENT_SCOPE)
  endif()
endfunction()

# What an installed tree must hold under its prefix, and that it starts from there:
# the program finds its libraries beside itself, draws its first frame and exits.
function(check_tree prefix exec_path)
  foreach(file
      bin/korvane_tavrel bin/tavrel lib/tavrel/app.so lib/tavrel/libtavrel_engine.so
      share/applications/${DESKTOP_ID}.desktop share/metainfo/${DESKTOP_ID}.metainfo.xml
      share/icons/hicolor/scalable/apps/${DESKTOP_ID}.svg
      share/icons/hicolor/48x48/apps/${DESKTOP_ID}.png share/icons/hicolor/256x256/apps/${DESKTOP_ID}.png
      share/man/man1/tavrel.1.gz share/man/man1/korvane_tavrel.1.gz)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "missing from the installed tree: ${file}")
    endif()
  endforeach()
  if(NOT IS_SYMLINK ${prefix}/bin/tavrel)
    message(FATAL_ERROR "bin/tavrel is no launcher link")
  endif()

  set(entry ${prefix}/share/applications/${DESKTOP_ID}.desktop)
  run(COMMAND desktop-file-validate ${entry})
  run(COMMAND appstreamcli validate --no-net ${prefix}/share/metainfo/${DESKTOP_ID}.metainfo.xml)
  file(STRINGS ${entry} exec_line REGEX "^Exec=")
  if(NOT exec_line STREQUAL "Exec=${exec_path}")
    message(FATAL_ERROR "the desktop entry starts '${exec_line}', not ${exec_path}")
  endif()

  run(COMMAND ${prefix}/bin/tavrel --version OUTPUT version)
  set(expected "Tavrel ${VERSION}\n")
  if(TEST_KEY)
    set(expected "Tavrel ${VERSION} (checks updates with the test key)\n")
  endif()
  if(NOT version STREQUAL expected)
    message(FATAL_ERROR "--version printed '${version}'")
  endif()

  set(home ${WORK_DIR}/home)
  file(REMOVE_RECURSE ${home})
  run(COMMAND ${CMAKE_COMMAND} -E env
      QT_QPA_PLATFORM=offscreen TAVREL_HOST_CLOSE_AFTER_FIRST_FRAME=1
      QT_LOGGING_RULES=tavrel.host.window.debug=true
      HOME=${home} XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache
      ${prefix}/bin/tavrel
    ERROR started)
  string(FIND "${started}" "first frame drawn" drawn)
  if(drawn EQUAL -1)
    message(FATAL_ERROR "the installed program drew no frame:\n${started}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# cmake --install into a prefix of its own.
set(prefix ${WORK_DIR}/prefix)
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
check_tree(${prefix} ${prefix}/bin/tavrel)

# The Debian package: its control data, then its files unpacked into a throw-away root.
run(COMMAND ${CMAKE_COMMAND} -E chdir ${BUILD_DIR}
  cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package)
file(GLOB packages ${WORK_DIR}/package/tavrel_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages")
endif()
run(COMMAND dpkg-deb --info ${packages} OUTPUT info)
foreach(expected "Package: tavrel" "Architecture: amd64" "libqt6quick6" "libsqlite3-0" "libmpv2"
    "qml6-module-qtquick-controls" "qt6-qpa-plugins" "qt6-image-formats-plugins" "fonts-katex")
  string(FIND "${info}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's control data lacks '${expected}':\n${info}")
  endif()
endforeach()
run(COMMAND dpkg-deb -c ${packages} OUTPUT listing)
foreach(expected "./usr/share/doc/tavrel/copyright" "./usr/share/doc/tavrel/changelog.Debian.gz")
  string(FIND "${listing}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${expected}:\n${listing}")
  endif()
endforeach()
# Its libraries are private to the program: nothing runs ldconfig for them.
run(COMMAND dpkg-deb -e ${packages} ${WORK_DIR}/control)
foreach(script postinst postrm)
  if(EXISTS ${WORK_DIR}/control/${script})
    file(READ ${WORK_DIR}/control/${script} body)
    string(FIND "${body}" "ldconfig" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the package's ${script} calls ldconfig:\n${body}")
    endif()
  endif()
endforeach()
# What Debian's package checker finds, but for the notes that are only information.
run(COMMAND lintian --fail-on error,warning --tag-display-limit 0 ${packages} OUTPUT findings)
if(findings MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian finds:\n${findings}")
endif()
run(COMMAND dpkg-deb -x ${packages} ${WORK_DIR}/root)
check_tree(${WORK_DIR}/root/usr /usr/bin/tavrel)
