# Run by CPack once the install tree of a tarball is staged, before it is
# packed: the player's documents go to the tarball's top as well, beside
# bin/ and share/.
if(DEFINED CPACK_S3UNPACK_TOP_DOCUMENTS AND DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(COPY ${CPACK_S3UNPACK_TOP_DOCUMENTS} DESTINATION ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
endif()
