# The tag writer window, docked into the main window as its "Tag Writer" tool.
add_library(veklink_tagwriterwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tagwriterform.h ${CMAKE_CURRENT_LIST_DIR}/tagwriterform.cpp)
target_link_libraries(veklink_tagwriterwindow PUBLIC
  Qt6::Widgets veklink_tagflows veklink_ui veklink_shell)
