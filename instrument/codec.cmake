# The instrument's command set, settings codes, clock encoding and temperature table.
add_library(veklink_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/codec.h ${CMAKE_CURRENT_LIST_DIR}/codec.cpp)
target_link_libraries(veklink_codec PUBLIC veklink_shellcore Qt6::Core)
