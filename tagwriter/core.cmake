# Tag content: payloads for 'W' and decoding of the answer of 'R' (no widgets).
add_library(veklink_tagcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tagcontent.h ${CMAKE_CURRENT_LIST_DIR}/tagcontent.cpp)
target_link_libraries(veklink_tagcore PUBLIC Qt6::Core veklink_shellcore)
