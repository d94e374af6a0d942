# The application shell's windows (main, password, info) and the program's version block.

# Version reading and the program-wide values: no widgets, usable by every program.
add_library(veklink_shellinfo STATIC
  ${CMAKE_CURRENT_LIST_DIR}/versionres.h ${CMAKE_CURRENT_LIST_DIR}/versionres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.h ${CMAKE_CURRENT_LIST_DIR}/program.cpp)
target_link_libraries(veklink_shellinfo PUBLIC Qt6::Core veklink_shellcore)
target_include_directories(veklink_shellinfo PUBLIC ${CMAKE_SOURCE_DIR})

add_library(veklink_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fitform.h ${CMAKE_CURRENT_LIST_DIR}/fitform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures.h ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolwindow.h ${CMAKE_CURRENT_LIST_DIR}/toolwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform.h ${CMAKE_CURRENT_LIST_DIR}/mainform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pwdform.h ${CMAKE_CURRENT_LIST_DIR}/pwdform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/infoform.h ${CMAKE_CURRENT_LIST_DIR}/infoform.cpp)
target_link_libraries(veklink_shell PUBLIC
  Qt6::Widgets veklink_ui veklink_link veklink_access veklink_boxversion
  veklink_shellinfo veklink_shellcore)

# vek_embed_version(target 1.2.3.4): puts the version block that GetVersionInfo finds into the
# target's file. Missing parts count as 0.
function(vek_embed_version target version)
  string(REPLACE "." ";" _parts "${version}")
  list(APPEND _parts 0 0 0 0)
  list(GET _parts 0 VEK_VB_1)
  list(GET _parts 1 VEK_VB_2)
  list(GET _parts 2 VEK_VB_3)
  list(GET _parts 3 VEK_VB_4)
  set(VEK_VB_TARGET ${target})
  set(VEK_VB_VERSION ${version})
  string(MAKE_C_IDENTIFIER "${target}" VEK_VB_SYMBOL)
  set(_out ${CMAKE_BINARY_DIR}/versionblocks/${VEK_VB_SYMBOL}_versionblock.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/versionblock.cpp.in ${_out} @ONLY)
  target_sources(${target} PRIVATE ${_out})
endfunction()
