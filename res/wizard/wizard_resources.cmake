# The wizard's resource set: the dialog templates and strings of res/wizard/ and the pictures that
# lumiro-picgen (tools/picgen) draws at build time. Included from res/CMakeLists.txt.
#
# lumiro_embed_wizard_resources(TARGET): embeds the whole set into TARGET (the program or a test),
# rebuilt when a template, the manifest, the generator or its output changes.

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
add_custom_target(lumiro_wizard_pictures DEPENDS ${_wizard_pictures})

# Functions run in the caller's directory, where this folder's variables are not seen: the set is
# handed over through global properties.
set_property(GLOBAL PROPERTY LUMIRO_WIZARD_MANIFEST ${_wizard_out}/wizard.manifest)
set_property(GLOBAL PROPERTY LUMIRO_WIZARD_PICTURES ${_wizard_pictures})

function(lumiro_embed_wizard_resources target)
  get_property(manifest GLOBAL PROPERTY LUMIRO_WIZARD_MANIFEST)
  get_property(pictures GLOBAL PROPERTY LUMIRO_WIZARD_PICTURES)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_wizard_resources.cpp)
  # The templates are listed in the depfile that lumiro-rescomp writes; the pictures are named
  # here as well so that the first build draws them before embedding.
  add_custom_command(
    OUTPUT ${out}
    COMMAND lumiro-rescomp ${manifest} ${out} ${out}.d
    DEPENDS lumiro-rescomp ${manifest} ${pictures} lumiro_wizard_pictures
    DEPFILE ${out}.d
    COMMENT "Embedding the wizard's resources in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE lumiro_res)
endfunction()
