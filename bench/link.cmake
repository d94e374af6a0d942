# CPU cost of the link's waiting (no CTest entry: run by hand, it takes about half a minute).
add_executable(veklink-bench-link-wait ${CMAKE_CURRENT_LIST_DIR}/link_wait.cpp)
target_link_libraries(veklink-bench-link-wait PRIVATE veklink_link Qt6::Core)
