# The window program.
add_executable(veklink ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.h ${CMAKE_CURRENT_LIST_DIR}/options.cpp)
target_link_libraries(veklink PRIVATE Qt6::Widgets veklink_shell
  veklink_instrumentwindow veklink_tagwriterwindow)
vek_embed_version(veklink ${PROJECT_VERSION})
