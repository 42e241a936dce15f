# Run by `cmake --install` (packaging/CMakeLists.txt sets the KESTROVA_ variables): installs the launcher
# entry and the session bus's service file, each with its Exec naming the program at the prefix this install
# goes to.
foreach(variable KESTROVA_INSTALL_BINDIR KESTROVA_INSTALL_DATADIR)
  if(NOT IS_ABSOLUTE "${${variable}}")
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${${variable}}")
  endif()
endforeach()
set(program "${KESTROVA_INSTALL_BINDIR}/kestrova")

# The Exec rules of freedesktop.org desktop entries: a path with a reserved character is quoted, with \ " `
# and $ escaped inside the quotes; % is doubled; then the value's own escape doubles every backslash.
set(exec "${program}")
if(program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" exec "${program}")
  set(exec "\"${exec}\"")
endif()
# The bus splits its Exec into words as a shell does: the same quoting, without the entry's own escapes.
set(service_exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
if(exec MATCHES "\n")
  message(FATAL_ERROR "The program's path '${program}' holds a line break; no launcher entry can name it")
endif()

file(READ "${KESTROVA_DESKTOP_ENTRY}" entry)
string(REGEX MATCH "\nExec=[^\n]*" line "${entry}")
if(NOT line)
  message(FATAL_ERROR "${KESTROVA_DESKTOP_ENTRY} has no Exec line")
endif()
string(REPLACE "${line}" "\nExec=${exec}" entry "${entry}")
get_filename_component(name "${KESTROVA_DESKTOP_ENTRY}" NAME)
file(WRITE "${KESTROVA_STAGING_DIR}/${name}" "${entry}")
file(INSTALL DESTINATION "${KESTROVA_INSTALL_DATADIR}/applications" TYPE FILE
     FILES "${KESTROVA_STAGING_DIR}/${name}")

# A call to the application's name starts it when it is not running, as the desktop's scripts expect.
get_filename_component(id "${KESTROVA_DESKTOP_ENTRY}" NAME_WLE)
file(WRITE "${KESTROVA_STAGING_DIR}/${id}.service" "[D-BUS Service]\nName=${id}\nExec=${service_exec}\n")
file(INSTALL DESTINATION "${KESTROVA_INSTALL_DATADIR}/dbus-1/services" TYPE FILE
     FILES "${KESTROVA_STAGING_DIR}/${id}.service")
