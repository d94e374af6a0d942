# The in-house controls and the message dialog.
add_library(veklink_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/colors.h ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msgdialog.h ${CMAKE_CURRENT_LIST_DIR}/msgdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editrules.h ${CMAKE_CURRENT_LIST_DIR}/editrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editpopups.h ${CMAKE_CURRENT_LIST_DIR}/editpopups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cedit.h ${CMAKE_CURRENT_LIST_DIR}/cedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.h ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views.cpp ${CMAKE_CURRENT_LIST_DIR}/waitpanel.cpp)
target_link_libraries(veklink_ui PUBLIC Qt6::Widgets veklink_shellcore)
target_include_directories(veklink_ui PUBLIC ${CMAKE_SOURCE_DIR})
