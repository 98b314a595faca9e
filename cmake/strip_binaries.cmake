# Strips the symbols from every .exe and .dll under Dir, with the program Strip.
# Usage: cmake -DStrip=STRIP -DDir=DIR -P strip_binaries.cmake
file(GLOB_RECURSE Binaries ${Dir}/*.exe ${Dir}/*.dll)
foreach(Binary IN LISTS Binaries)
  execute_process(COMMAND ${Strip} --strip-unneeded ${Binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
