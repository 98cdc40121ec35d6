# Runs at install time: the link <prefix>/bin/brinmoor to the installation's program and
# the desktop entry that starts it by its absolute path.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(program "${CMAKE_INSTALL_PREFIX}/bin/brinmoor")

file(MAKE_DIRECTORY "${prefix}/bin")
file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/bin" "${CMAKE_INSTALL_PREFIX}/${BRINMOOR_APP_DIR}/bin/brinmoor")
message(STATUS "Installing: ${prefix}/bin/brinmoor -> ${target}")
file(REMOVE "${prefix}/bin/brinmoor")
file(CREATE_LINK "${target}" "${prefix}/bin/brinmoor" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/bin/brinmoor")

# The value escapes of the desktop-entry format: a backslash doubles; inside the quoted
# Exec argument " ` $ and \ take a backslash first.
string(REPLACE "\\" "\\\\" BRINMOOR_EXEC "${program}")
set(quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(BRINMOOR_EXEC_QUOTED "\"${quoted}\"")

set(entry "${prefix}/share/applications/${BRINMOOR_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${BRINMOOR_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
