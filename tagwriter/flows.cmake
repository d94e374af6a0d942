# The tag writer's read and write flows (no widgets).
add_library(veklink_tagflows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tagflows.h ${CMAKE_CURRENT_LIST_DIR}/tagflows.cpp)
target_link_libraries(veklink_tagflows PUBLIC Qt6::Core veklink_tagcore veklink_exchange veklink_link)
