# The program's icon, drawn at build time from packaging/icon.svg: PNGs from 16 to 256 px built
# into the program as Qt resources under :/icon (its window icon on every system) and, on
# Windows, the same images as listtree.ico for the executable's icon resource.
find_program(LISTTREE_RSVG_CONVERT rsvg-convert REQUIRED)
set(IconSvg ${PROJECT_SOURCE_DIR}/packaging/icon.svg)
set(IconDir ${LISTTREE_GENERATED_DIR}/icon)
set(IconPngs)
foreach(Size 16 24 32 48 64 128 256)
  set(Png ${IconDir}/listtree-${Size}.png)
  add_custom_command(OUTPUT ${Png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${IconDir}
    COMMAND ${LISTTREE_RSVG_CONVERT} --width ${Size} --height ${Size} --output ${Png} ${IconSvg}
    DEPENDS ${IconSvg}
    VERBATIM)
  list(APPEND IconPngs ${Png})
endforeach()
qt_add_resources(listtree listtree_icon PREFIX /icon BASE ${IconDir} FILES ${IconPngs})

if(WIN32)
  find_program(LISTTREE_ICOTOOL icotool REQUIRED)
  set(LISTTREE_ICO ${LISTTREE_GENERATED_DIR}/listtree.ico)
  # Windows takes the 256 px image as PNG; the smaller ones go in as bitmaps, which every
  # part of the system reads.
  list(FILTER IconPngs EXCLUDE REGEX "-256\\.png$")
  add_custom_command(OUTPUT ${LISTTREE_ICO}
    COMMAND ${LISTTREE_ICOTOOL} --create --output ${LISTTREE_ICO} ${IconPngs} --raw=${IconDir}/listtree-256.png
    DEPENDS ${IconPngs} ${IconDir}/listtree-256.png
    VERBATIM)
  # The resource script names the icon; the icon is made before the script is compiled.
  target_sources(listtree PRIVATE ${LISTTREE_ICO})
  set_source_files_properties(app/listtree.rc PROPERTIES OBJECT_DEPENDS ${LISTTREE_ICO})
endif()
