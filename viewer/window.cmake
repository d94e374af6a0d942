# The data memory viewer window: chart, lists, hex view, record log and printing.
add_library(veklink_viewerwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/viewerform.h ${CMAKE_CURRENT_LIST_DIR}/viewerform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chart.h ${CMAKE_CURRENT_LIST_DIR}/chart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printing.h ${CMAKE_CURRENT_LIST_DIR}/printing.cpp)
target_link_libraries(veklink_viewerwindow PUBLIC
  Qt6::Widgets Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6
  veklink_viewercore veklink_ui veklink_shell)
target_include_directories(veklink_viewerwindow PUBLIC ${CMAKE_SOURCE_DIR})
