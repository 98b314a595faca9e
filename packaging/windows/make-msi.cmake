# Builds the Windows installer from an unpacked listtree-win64 folder with msitools' wixl.
# Each version gets its own product code, derived from the version, so installing the same
# version twice repairs it instead of adding a second entry to Apps & features.
# Usage: cmake -DSourceDir=DIR -DIcon=ICO -DVersion=A.B.C.D -DPublisher=NAME -DDescription=TEXT
#              -DOutput=FILE.msi -P make-msi.cmake
set(UpgradeCode 6a5f3040-3816-4a24-aa05-f89d8f065dd3)  # as in listtree.wxs: every version's
string(UUID ProductCode NAMESPACE ${UpgradeCode} NAME ${Version} TYPE SHA1 UPPER)
# wixl finds the files it packs by paths relative to the folder it runs in.
file(REAL_PATH ${Output} Output BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
file(RELATIVE_PATH Icon ${SourceDir} ${Icon})
find_program(Wixl wixl REQUIRED)
execute_process(
  COMMAND ${Wixl} --arch x64 --output ${Output}
    -D Version=${Version} -D ProductCode=${ProductCode} -D Publisher=${Publisher}
    -D Description=${Description} -D SourceDir=. -D Icon=${Icon}
    ${CMAKE_CURRENT_LIST_DIR}/listtree.wxs
  WORKING_DIRECTORY ${SourceDir}
  COMMAND_ERROR_IS_FATAL ANY)
