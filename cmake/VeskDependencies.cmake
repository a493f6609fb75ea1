# vesk_find_system_package(<package> <what> <debian-package> [find_package arguments...])
#
# Finds a library the build takes from the system. When it is missing the configure
# stops with one line that names the library and the Debian package that provides it,
# instead of the finder's own report (a config file search path, a list of ICU
# components), which does not say what to install.
macro(vesk_find_system_package package what debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    # The leading blank keeps CMake from folding the line.
    message(FATAL_ERROR " vesk needs ${what} to build, and it was not found: "
                        "install the Debian package ${debian} (apt-get install ${debian})")
  endif()
endmacro()
