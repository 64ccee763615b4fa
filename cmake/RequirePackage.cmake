# SPDX-License-Identifier: GPL-3.0-or-later
# find_package() that, when the package is missing, names the Debian packages to install
# instead of only CMake's name for it.
#   velmora4_require_package(<package> [COMPONENTS <c>...] DEBIAN <deb>...)
function(velmora4_require_package package)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMPONENTS;DEBIAN")
  find_package(${package} QUIET COMPONENTS ${arg_COMPONENTS})
  set(missing "")
  if(NOT ${package}_FOUND)
    set(missing "${package}")
  endif()
  foreach(component IN LISTS arg_COMPONENTS)
    if(NOT ${package}${component}_FOUND)
      list(APPEND missing "${package}${component}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing_text)
    list(JOIN arg_DEBIAN " " debian_text)
    message(FATAL_ERROR "Not found: ${missing_text}. On Debian or Ubuntu install it with\n"
                        "  sudo apt-get install --no-install-recommends ${debian_text}\n"
                        "(scripts/install-deps.sh --test installs all that building and testing need).")
  endif()
endfunction()

# find_program() into <variable> that, when the program is missing, names the Debian packages
# that bring it.
#   velmora4_require_program(<variable> <program> DEBIAN <deb>...)
function(velmora4_require_program variable program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEBIAN")
  find_program(${variable} ${program})
  if(NOT ${variable})
    list(JOIN arg_DEBIAN " " debian_text)
    message(FATAL_ERROR "Not found: ${program}, which the tests run. On Debian or Ubuntu install it with\n"
                        "  sudo apt-get install --no-install-recommends ${debian_text}\n"
                        "(scripts/install-deps.sh --test installs all that building and testing need).")
  endif()
endfunction()
