# Data memory decoding, sessions and the hex view: everything of the viewer but its window.
add_library(veklink_viewercore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/datamemory.h ${CMAKE_CURRENT_LIST_DIR}/datamemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sessions.h ${CMAKE_CURRENT_LIST_DIR}/sessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hexview.h ${CMAKE_CURRENT_LIST_DIR}/hexview.cpp)
target_link_libraries(veklink_viewercore PUBLIC Qt6::Core veklink_codec veklink_shellcore)
