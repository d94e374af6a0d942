# Access levels (password hashes from the settings file) and the box's firmware version request.
add_library(veklink_access STATIC
  ${CMAKE_CURRENT_LIST_DIR}/access.h
  ${CMAKE_CURRENT_LIST_DIR}/access.cpp)
target_link_libraries(veklink_access PUBLIC Qt6::Core PkgConfig::SODIUM veklink_shellcore)

add_library(veklink_boxversion STATIC
  ${CMAKE_CURRENT_LIST_DIR}/boxversion.h
  ${CMAKE_CURRENT_LIST_DIR}/boxversion.cpp)
target_link_libraries(veklink_boxversion PUBLIC Qt6::Core veklink_exchange veklink_link)
