# The link to the interface box: channel, the three backends and the factory that picks one.
add_library(veklink_link STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend.h
  ${CMAKE_CURRENT_LIST_DIR}/channel.h
  ${CMAKE_CURRENT_LIST_DIR}/channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.h
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d2xx_api.h
  ${CMAKE_CURRENT_LIST_DIR}/d2xx_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/d2xx_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/serial_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/sim_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/factory.cpp
)
target_link_libraries(veklink_link PUBLIC Qt6::Core Qt6::SerialPort veklink_protocol veklink_shellcore veklink_sim)
