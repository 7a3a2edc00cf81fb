# Runs at install time (cmake --install, any --prefix): writes the program's desktop entry for the
# prefix chosen then. Expects CORVELLA_IDENTIFIER, CORVELLA_PROGRAM, CORVELLA_BINDIR and CORVELLA_DATADIR.
set(program "${CMAKE_INSTALL_PREFIX}/${CORVELLA_BINDIR}/${CORVELLA_PROGRAM}")

# The Exec value: the program path quoted by the desktop entry rules (inside double quotes '"',
# '`', '$' and '\' take a backslash), '%' doubled so it is no field code, then escaped as a string
# value (every '\' doubled). The link follows as %u.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install prefix holds a line break or tab: ${program}")
endif()

set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CORVELLA_DATADIR}/applications")
set(entry "${folder}/${CORVELLA_IDENTIFIER}.desktop")
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${entry}"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Corvella\n"
  "GenericName=Web app store\n"
  "Comment=Open and keep the web apps of the Corvella store\n"
  "Exec=\"${quoted}\" %u\n"
  "Icon=${CORVELLA_IDENTIFIER}\n"
  "Terminal=false\n"
  "Categories=Network;\n"
  "MimeType=x-scheme-handler/corvella;\n"
  "StartupNotify=true\n")
message(STATUS "Installing: ${entry}")

# A system-wide install refreshes the desktop's MIME cache; a staged one (DESTDIR) leaves that to
# the package.
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} -q "${folder}")
endif()
