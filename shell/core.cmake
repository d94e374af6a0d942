# Pure shell routines shared by every window, the command-line tool and the tests (no widgets).
add_library(veklink_shellcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/textroutines.h ${CMAKE_CURRENT_LIST_DIR}/textroutines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.h ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.h ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.h ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datetimeformat.h ${CMAKE_CURRENT_LIST_DIR}/datetimeformat.cpp)
target_link_libraries(veklink_shellcore PUBLIC Qt6::Core)
target_include_directories(veklink_shellcore PUBLIC ${CMAKE_SOURCE_DIR})
