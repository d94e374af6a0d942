# Time and CPU of Read Settings and the two downloads on the paced simulator, against the
# protocol's floor (no CTest entry: run by hand, it takes about a minute).
add_executable(veklink-bench-flows ${CMAKE_CURRENT_LIST_DIR}/flows_bench.cpp)
target_link_libraries(veklink-bench-flows PRIVATE veklink_instrument veklink_link veklink_sim Qt6::Core)
