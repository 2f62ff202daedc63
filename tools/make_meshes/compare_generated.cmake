# Runs the mesh generator and fails unless its output equals the committed tables.
execute_process(COMMAND ${GENERATOR} ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_meshes failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WRITTEN} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what make_meshes writes; run make_meshes ${COMMITTED}")
endif()
