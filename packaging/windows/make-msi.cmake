# Builds the Windows installer from an unpacked listtree-win64 folder: msitools' wixl makes the
# package from listtree.wxs, then msibuild adds the wizard's pages (ui/), which wixl cannot write.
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

# The wizard: its tables (the licence page's text made from LICENSE, as RTF with one paragraph
# for each of the file's), then its rows in wixl's tables.
set(Ui ${CMAKE_CURRENT_LIST_DIR}/ui)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../LICENSE Licence)
string(REGEX REPLACE "([\\{}])" "\\\\\\1" Licence "${Licence}")
string(STRIP "${Licence}" Licence)
string(REGEX REPLACE "\n\n+" "\\\\par\\\\par " Licence "${Licence}")
string(REPLACE "\n" " " Licence "${Licence}")
set(LICENCE_RTF "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs16 ${Licence}\\par}")
set(Tables ${Output}.ui)
file(REMOVE_RECURSE ${Tables})
file(GLOB UiTables RELATIVE ${Ui} ${Ui}/*.idt)
set(Imports)
foreach(Table IN LISTS UiTables)
  configure_file(${Ui}/${Table} ${Tables}/${Table} @ONLY)
  list(APPEND Imports -i ${Table})
endforeach()
find_program(Msibuild msibuild REQUIRED)
file(STRINGS ${Ui}/rows.sql Rows REGEX "^[^-]")
set(Queries)
foreach(Row IN LISTS Rows)
  string(REPLACE ";" "\\;" Row "${Row}")  # a list of properties stays one argument
  list(APPEND Queries -q "${Row}")
endforeach()
execute_process(COMMAND ${Msibuild} ${Output} ${Imports} ${Queries}
  WORKING_DIRECTORY ${Tables}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${Tables})
