# Frames, check byte, CRC-16 and answer extraction.
add_library(veklink_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame.h ${CMAKE_CURRENT_LIST_DIR}/frame.cpp)
target_link_libraries(veklink_protocol PUBLIC veklink_shellcore Qt6::Core)
