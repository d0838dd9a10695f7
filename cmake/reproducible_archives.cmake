# Run by CPack once it has made the archives (CPACK_POST_BUILD_SCRIPTS):
# writes each of them again as the same bytes whoever makes it, and whenever
# (cmake/reproducible_archive.py, with the Python that the build found).
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_S3UNPACK_PYTHON} ${CPACK_S3UNPACK_REWRITE} ${archive}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${archive} could not be written again reproducibly")
  endif()
endforeach()
