# The demo content server's folder: <build>/demo-server holds demo/server's static files and a
# version file listing the resource updates of demo/updates, each published with
# "quillbay pack publish" and signed with the demo key pair (made once into demo/.keys, which
# every build folder of the source tree shares; its public key is copied into demo/app as
# versionkey.pub). See scripts/build-demo-server.sh.
# Part of the default build; rebuilt when an update, the demo content, the demo server's files
# or the tool change, and when an update folder (or a file) is removed. The folder is made anew
# each time: updates published into it by hand are gone after the next build.
#   cmake --build build --target demo_server
#   quillbay serve --root build/demo-server --port 8765
#
# -DQB_DEMO_SERVER_URL=URL names where the folder is served (the archives' resUrl is URL/res).
set(QB_DEMO_SERVER_URL "http://127.0.0.1:8765" CACHE STRING "Where the demo content server is served")

set(qb_demo_server_dir ${CMAKE_BINARY_DIR}/demo-server)
file(GLOB_RECURSE qb_demo_updates CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/updates/*)
file(GLOB_RECURSE qb_demo_server_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/server/*)
# The publish reruns when a file of these is added or changed, and, through this list (rewritten
# only when it changes, at the reconfigure that the globs trigger), when one is removed: an
# update folder taken away is no longer listed by the next build.
set(qb_demo_server_inputs ${qb_demo_updates} ${qb_demo_server_files} ${qb_demo_content})
list(SORT qb_demo_server_inputs)
string(REPLACE ";" "\n" qb_demo_server_input_list "${qb_demo_server_inputs}")
set(qb_demo_server_list ${CMAKE_BINARY_DIR}/demo-server-inputs.txt)
file(CONFIGURE OUTPUT ${qb_demo_server_list} CONTENT "${qb_demo_server_input_list}\n")
set(qb_demo_server_stamp ${qb_demo_server_dir}/version.txt)
add_custom_command(
  OUTPUT ${qb_demo_server_stamp}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-demo-server.sh $<TARGET_FILE:quillbay> ${qb_demo_server_dir} ${QB_DEMO_SERVER_URL}
  DEPENDS quillbay ${qb_demo_stamp} ${qb_demo_updates} ${qb_demo_server_files} ${qb_demo_content} ${qb_demo_server_list}
          ${CMAKE_SOURCE_DIR}/scripts/build-demo-server.sh ${CMAKE_SOURCE_DIR}/demo/app/version.txt
  COMMENT "Publishing the demo's resource updates into ${qb_demo_server_dir}"
  VERBATIM)
add_custom_target(demo_server ALL DEPENDS ${qb_demo_server_stamp})
add_dependencies(demo_server demo_bundles)
# The package's public key comes back if it was removed while the server folder stayed.
add_custom_target(demo_server_key ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/demo/.keys/versionkey.pub ${qb_demo_package}/versionkey.pub
  DEPENDS demo_server
  VERBATIM)
