# What a Windows installation holds beside the two programs: their version information and icon,
# the Qt and MinGW libraries they load, and the installer's script. The portable folder is the
# installed folder as a zip; both are made by cmake/windows/package.

# The icon of both programs, of the Start menu entry and of the installer, in every size the
# build drew from the one SVG (data/).
find_program(MAGICK_CONVERT convert REQUIRED)
set(TOVIK_ICO ${PROJECT_BINARY_DIR}/tovik-splitter.ico)
add_custom_command(OUTPUT ${TOVIK_ICO}
  COMMAND ${MAGICK_CONVERT} ${TOVIK_ICON_FILES} ${TOVIK_ICO}
  DEPENDS ${TOVIK_ICON_FILES}
  VERBATIM)
add_custom_target(tovik_ico ALL DEPENDS ${TOVIK_ICO})

function(tovik_windows_resource target description)
  set(TOVIK_RC_NAME ${target})
  set(TOVIK_RC_DESCRIPTION ${description})
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TOVIK_ICO})
  add_dependencies(${target} tovik_ico)
endfunction()
tovik_windows_resource(tovik-splitter "Tovik Splitter: cut a file into pieces and join them")
tovik_windows_resource(kvx "kvx: cut a file into pieces and join them, from a console")

# The libraries the programs load, beside them in the build's bin folder (so that the programs
# and the tests run where they were built) and in the installed folder. Qt's test library serves
# the tests alone.
find_package(Qt6 REQUIRED COMPONENTS Core)
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
set(runtime_dlls ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll)
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "MinGW-w64's ${name} was not found")
  endif()
  list(APPEND runtime_dlls ${found})
endforeach()
# The windows platform for the desktop, offscreen for runs without one (the tests, CI), and the
# native look.
set(runtime_plugins platforms/qwindows.dll platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll)

set(bin ${PROJECT_BINARY_DIR}/bin)
set(copied)
foreach(dll ${runtime_dlls} ${qt_bin}/Qt6Test.dll)
  get_filename_component(name ${dll} NAME)
  add_custom_command(OUTPUT ${bin}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${bin}/${name}
    DEPENDS ${dll} VERBATIM)
  list(APPEND copied ${bin}/${name})
endforeach()
foreach(plugin ${runtime_plugins})
  get_filename_component(folder ${plugin} DIRECTORY)
  add_custom_command(OUTPUT ${bin}/${plugin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_prefix}/plugins/${plugin} ${bin}/${plugin}
    DEPENDS ${qt_prefix}/plugins/${plugin} VERBATIM)
  list(APPEND copied ${bin}/${plugin})
  install(FILES ${qt_prefix}/plugins/${plugin} DESTINATION ${folder})
endforeach()
add_custom_target(tovik_runtime ALL DEPENDS ${copied})
install(FILES ${runtime_dlls} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The installer's script, with the version and the icon filled in; cmake/windows/package adds
# the list of files and runs makensis.
set(TOVIK_NSIS_ICON ${TOVIK_ICO})
configure_file(${CMAKE_CURRENT_LIST_DIR}/installer.nsi.in
  ${PROJECT_BINARY_DIR}/installer/installer.nsi @ONLY)
