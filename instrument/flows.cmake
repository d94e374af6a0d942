# The instrument window's requests and state without widgets: read, write, service commands and
# the data memory download.
add_library(veklink_instrument STATIC
  ${CMAKE_CURRENT_LIST_DIR}/instrumentflows.h ${CMAKE_CURRENT_LIST_DIR}/instrumentflows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download.h ${CMAKE_CURRENT_LIST_DIR}/download.cpp)
target_link_libraries(veklink_instrument PUBLIC Qt6::Core veklink_codec veklink_exchange veklink_link veklink_shellcore
  veklink_viewercore)
