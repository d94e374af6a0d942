# Device commands of veklink-cli: box-version, read, write, service, download, tag, hash-password.
target_sources(veklink-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmd_flowsupport.h ${CMAKE_CURRENT_LIST_DIR}/cmd_flowsupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_boxversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_readwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_tag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_hashpassword.cpp)
target_link_libraries(veklink-cli PRIVATE veklink_instrument veklink_tagflows veklink_access
  veklink_boxversion veklink_link)
