# The instrument window: identity, clock and settings, the service buttons and "Show Data Memory".
add_library(veklink_instrumentwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vekform.h ${CMAKE_CURRENT_LIST_DIR}/vekform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vekform_layout.cpp)
target_link_libraries(veklink_instrumentwindow PUBLIC
  Qt6::Widgets veklink_instrument veklink_ui veklink_shell veklink_shellinfo veklink_viewerwindow)
