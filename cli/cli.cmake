# The command-line tool. Commands add their sources and libraries from their own cli/*.cmake
# files (target_sources / target_link_libraries on veklink-cli).
add_executable(veklink-cli
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands.h
  ${CMAKE_CURRENT_LIST_DIR}/jsonout.h ${CMAKE_CURRENT_LIST_DIR}/jsonout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_decode.cpp)
target_link_libraries(veklink-cli PRIVATE Qt6::Core veklink_viewercore veklink_shellcore)
