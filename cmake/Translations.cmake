# The catalogues of the player's languages: po/LANG.po compiled with msgfmt
# into locale/LANG/LC_MESSAGES/ of the build tree, beside the program, where
# it finds them when run from there (the tests, scripts/demo), and installed
# where it finds them from bin/ of an installation.
include(GNUInstallDirs)
find_program(MSGFMT msgfmt REQUIRED)
set(ORVANE_TEXT_DOMAIN orvane-downloader)
file(GLOB CATALOGUE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(CATALOGUES)
foreach(source IN LISTS CATALOGUE_SOURCES)
  get_filename_component(language ${source} NAME_WE)
  set(directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES)
  # --check refuses a translation whose printf marks differ from the text's.
  add_custom_command(OUTPUT ${directory}/${ORVANE_TEXT_DOMAIN}.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${MSGFMT} --check -o ${directory}/${ORVANE_TEXT_DOMAIN}.mo ${source}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND CATALOGUES ${directory}/${ORVANE_TEXT_DOMAIN}.mo)
  install(FILES ${directory}/${ORVANE_TEXT_DOMAIN}.mo
    DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(catalogues ALL DEPENDS ${CATALOGUES})
