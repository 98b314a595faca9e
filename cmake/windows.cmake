# The Windows build (MinGW-w64, native or cross): every program and the DLLs it needs in one
# folder, so each runs straight from the build tree; GoogleTest built from its source where no
# package for Windows exists; the tests run through Wine when cross-compiled on Linux; and
# `windows_zip`, the folder a user unpacks and runs.

if(NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with MinGW-w64 (as in Qt's MinGW kit); no other compiler has been tried")
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The Win32 API as of Windows 10, the oldest system the program is made for.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

set(LISTTREE_GTEST_SOURCE "" CACHE PATH "GoogleTest's source tree, built with the tests (e.g. /usr/src/googletest)")
if(LISTTREE_TESTS AND LISTTREE_GTEST_SOURCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${LISTTREE_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The test programs are listed when ctest runs, not when they are linked: by then the DLLs
# are beside them, and a cross build needs no Wine to build. Cross-compiled on Linux, they run
# under Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
endif()

# What a program needs beside it: Qt's DLLs and plugins, and the compiler's runtime.
function(listtree_runtime_dll Name Out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${Name} OUTPUT_VARIABLE Path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${Path}")  # a native MinGW keeps them beside the compiler
    get_filename_component(CompilerDir ${CMAKE_CXX_COMPILER} DIRECTORY)
    find_file(Path ${Name} PATHS ${CompilerDir} NO_DEFAULT_PATH NO_CACHE REQUIRED)
  endif()
  file(REAL_PATH ${Path} Path)
  set(${Out} ${Path} PARENT_SCOPE)
endfunction()

set(RuntimeDlls)
foreach(Dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  listtree_runtime_dll(${Dll} Path)
  list(APPEND RuntimeDlls ${Path})
endforeach()
set(QtDlls $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
set(Bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_target(windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${Bin}/platforms ${Bin}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${RuntimeDlls} ${QtDlls} ${Bin}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
          $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${Bin}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${Bin}/styles
  COMMAND_EXPAND_LISTS
  VERBATIM)
if(LISTTREE_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_custom_command(TARGET windows_runtime POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::Test> ${Bin} VERBATIM)
endif()

# The licence notices of what the zip and the installer ship, taken from the Debian packages
# the cross build uses (see packaging/windows/notices-README.txt.in).
set(NoticeDir ${CMAKE_BINARY_DIR}/notices)
if(CMAKE_HOST_UNIX)
  execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev
    OUTPUT_VARIABLE LISTTREE_QT_SOURCE_VERSION COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/notices-README.txt.in ${NoticeDir}/README.txt @ONLY)
  set(Notices
    ${PROJECT_SOURCE_DIR}/LICENSE listtree.txt
    /usr/share/doc/libqt6core6/copyright qt6-base.txt
    /usr/share/common-licenses/LGPL-3 LGPL-3.txt
    /usr/share/common-licenses/GPL-3 GPL-3.txt
    /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt
    /usr/share/doc/mingw-w64-x86-64-dev/copyright mingw-w64.txt)
  while(Notices)
    list(POP_FRONT Notices Source Name)
    configure_file(${Source} ${NoticeDir}/${Name} COPYONLY)
  endwhile()
endif()

# listtree-win64.zip: listtree.exe with what it needs and the notices, no test DLLs or headless
# plugins, their symbols stripped (the compiler's runtime alone carries 20 MB of them).
set(ZipDir ${CMAKE_BINARY_DIR}/listtree-win64)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZipDir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZipDir}/platforms ${ZipDir}/styles
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:listtree> ${RuntimeDlls} ${QtDlls} ${ZipDir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> ${ZipDir}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${ZipDir}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${NoticeDir} ${ZipDir}/notices
  COMMAND ${CMAKE_COMMAND} -DStrip=${CMAKE_STRIP} -DDir=${ZipDir} -P ${CMAKE_CURRENT_LIST_DIR}/strip_binaries.cmake
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/listtree-win64.zip --format=zip listtree-win64
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS listtree
  COMMAND_EXPAND_LISTS
  VERBATIM)

# listtree-<version>-win64.msi: the zip's folder as a Windows Installer package (msitools' wixl),
# made by packaging/windows/make-msi.cmake, which the Wine test also runs for its upgrade.
set(LISTTREE_MSI ${CMAKE_BINARY_DIR}/listtree-${PROJECT_VERSION}-win64.msi)
add_custom_target(windows_installer
  COMMAND ${CMAKE_COMMAND} -DSourceDir=${ZipDir} -DIcon=${LISTTREE_GENERATED_DIR}/listtree.ico -DVersion=${PROJECT_VERSION}
          -DPublisher=${LISTTREE_PUBLISHER} -DDescription=${LISTTREE_FILE_DESCRIPTION}
          -DOutput=${LISTTREE_MSI} -P ${PROJECT_SOURCE_DIR}/packaging/windows/make-msi.cmake
  DEPENDS windows_zip
  VERBATIM)
