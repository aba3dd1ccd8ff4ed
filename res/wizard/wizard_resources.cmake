# The wizard's resource set: the dialog templates and strings of res/wizard/ and the pictures that
# lumiro-picgen (tools/picgen) draws at build time. Included from res/CMakeLists.txt.
#
# lumiro_embed_wizard_resources(TARGET): embeds the whole set into TARGET (the program or a test);
# the set is rebuilt when a template, the manifest, the generator or its output changes. A target
# that embeds it must not embed another set with the same ids (lumiro_embed_resources).

set(LUMIRO_WIZARD_PICTURE_FILES
  128.ico 213.ico 214.ico
  209.bmp 210.bmp 211.bmp 212.bmp 231.bmp 233.bmp
  135.gif 223.gif 234.gif 235.gif 236.gif)
set(_wizard_out ${CMAKE_BINARY_DIR}/res/wizard)
set(WIZARD_DIALOG_DIR ${CMAKE_CURRENT_LIST_DIR})
set(WIZARD_PICTURE_DIR ${_wizard_out}/pictures)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wizard.manifest.in ${_wizard_out}/wizard.manifest @ONLY)

set(_wizard_pictures "")
foreach(name ${LUMIRO_WIZARD_PICTURE_FILES})
  list(APPEND _wizard_pictures ${WIZARD_PICTURE_DIR}/${name})
endforeach()

# lumiro-picgen is defined under tools/, which is added later; naming the target here is fine,
# CMake resolves it when it generates the build.
add_custom_command(
  OUTPUT ${_wizard_pictures}
  COMMAND lumiro-picgen ${WIZARD_PICTURE_DIR}
  DEPENDS lumiro-picgen
  COMMENT "Drawing the wizard's pictures"
  VERBATIM)

# The table is compiled once, as an object library: its objects go into every target that embeds
# the set (a static library would drop them, since nothing calls into the table by name). The
# templates are listed in the depfile that lumiro-rescomp writes; the pictures are named here as
# well so that the first build draws them before embedding.
set(_wizard_table ${_wizard_out}/wizard_resources.cpp)
add_custom_command(
  OUTPUT ${_wizard_table}
  COMMAND lumiro-rescomp ${_wizard_out}/wizard.manifest ${_wizard_table} ${_wizard_table}.d
  DEPENDS lumiro-rescomp ${_wizard_out}/wizard.manifest ${_wizard_pictures}
  DEPFILE ${_wizard_table}.d
  COMMENT "Embedding the wizard's resources"
  VERBATIM)
add_library(lumiro_wizard_resources OBJECT ${_wizard_table})
target_link_libraries(lumiro_wizard_resources PUBLIC lumiro_res)

function(lumiro_embed_wizard_resources target)
  target_link_libraries(${target} PRIVATE lumiro_wizard_resources lumiro_res)
endfunction()
