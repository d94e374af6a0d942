# The simulated interface box and module, and the pseudo-terminal server around them.
add_library(veklink_sim STATIC
  ${CMAKE_CURRENT_LIST_DIR}/device.h ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/answers.h ${CMAKE_CURRENT_LIST_DIR}/answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image.h ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ptyserver.h ${CMAKE_CURRENT_LIST_DIR}/ptyserver.cpp)
find_package(Threads REQUIRED)
target_link_libraries(veklink_sim PUBLIC veklink_protocol veklink_codec Qt6::Core Threads::Threads)

add_executable(veklink-sim ${CMAKE_CURRENT_LIST_DIR}/veklink_sim_main.cpp)
target_link_libraries(veklink-sim PRIVATE veklink_sim)
