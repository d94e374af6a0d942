# Exchanges on the shared message record, and the exchange log.
add_library(veklink_exchange STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exchange.h ${CMAKE_CURRENT_LIST_DIR}/exchange.cpp)
target_link_libraries(veklink_exchange PUBLIC veklink_link veklink_protocol veklink_shellcore Qt6::Core)
