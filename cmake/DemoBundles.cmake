# The demo app's bundles and catalogues: "quillbay pack build" turns demo/content into
# demo/app/Res. Part of the default build, so that the demo app tests find them after a plain
# `cmake --build`; rebuilt when a content file, the description, the UI font or the tool
# changes.
#   cmake --build build --target demo_bundles
#
# The UI font is the system's WenQuanYi Micro Hei (Debian package fonts-wqy-microhei), copied
# into the content folder as a data asset of the shared UI bundle; it is not kept in git.
# -DQB_UI_FONT=FILE names another font file.
find_file(QB_UI_FONT NAMES wqy-microhei.ttc PATHS ${CMAKE_SYSTEM_PREFIX_PATH} PATH_SUFFIXES share/fonts/truetype/wqy
          DOC "The UI font copied into the demo content")
if(NOT QB_UI_FONT)
  message(FATAL_ERROR "The demo's UI font wqy-microhei.ttc was not found: install fonts-wqy-microhei or set QB_UI_FONT")
endif()

set(qb_demo_content_dir ${CMAKE_SOURCE_DIR}/demo/content)
set(qb_demo_font ${qb_demo_content_dir}/Assets/Tovik/Res/UI/Fonts/wqy-microhei.ttc.bytes)
file(GLOB_RECURSE qb_demo_content CONFIGURE_DEPENDS ${qb_demo_content_dir}/*)
list(REMOVE_ITEM qb_demo_content ${qb_demo_font})
set(qb_demo_package ${CMAKE_SOURCE_DIR}/demo/app)
# Every build writes the catalogue of asset paths; it stands for the whole Res folder, which the
# tool swaps in at once.
set(qb_demo_stamp ${qb_demo_package}/Res/assetPathData.bytes)
add_custom_command(
  OUTPUT ${qb_demo_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QB_UI_FONT} ${qb_demo_font}
  COMMAND $<TARGET_FILE:quillbay> pack build ${qb_demo_content_dir} ${qb_demo_content_dir}/bundles.json ${qb_demo_package}
  DEPENDS quillbay ${qb_demo_content} ${QB_UI_FONT}
  COMMENT "Building the demo app's bundles into demo/app/Res"
  VERBATIM)
add_custom_target(demo_bundles ALL DEPENDS ${qb_demo_stamp})
