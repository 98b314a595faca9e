# The program's identity: the version (project() in the top CMakeLists.txt, the one record of
# it) and the names that go with it, written to listtree_version.h for the program's code and
# its Windows version block; the Windows installer and the Debian package read the same values.
set(LISTTREE_PUBLISHER "The listtree authors")
set(LISTTREE_FILE_DESCRIPTION "listtree outline viewer")
set(LISTTREE_COPYRIGHT "Copyright (c) 2026 The listtree authors")
set(LISTTREE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${LISTTREE_GENERATED_DIR}/listtree_version.h @ONLY)
