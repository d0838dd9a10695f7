# Install rules and the release archives that CPack makes from them.
#
# Windows (the cross build): `cpack -G ZIP` makes s3unpack-VERSION-win64.zip,
# whose one folder s3unpack-VERSION-win64/ holds s3unpack.exe, README.txt,
# behaviour.txt and LICENSE side by side.
# Linux and macOS: `cmake --install` puts bin/s3unpack, the man page
# share/man/man1/s3unpack.1 (doc/s3unpack.1.in, configured) and
# share/doc/s3unpack/README.txt, behaviour.txt and LICENSE under the prefix;
# `cpack -G TGZ` packs that tree, under one folder, as
# s3unpack-VERSION-SYSTEM-ARCH.tar.gz (linux-x86_64, darwin-arm64, ...),
# with README.txt, behaviour.txt and LICENSE at its top as well.
# Every archive is written again as the same bytes whoever makes it, and
# whenever (cmake/reproducible_archive.py).
if(WIN32)
  set(S3UNPACK_INSTALL_BINDIR .)
  set(S3UNPACK_INSTALL_DOCDIR .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  # As Notepad reads them on every Windows from Vista on: CR LF line ends,
  # and UTF-8 marked as such, which Notepad before Windows 10 1903 would
  # otherwise read in the system's code page.
  set(S3UNPACK_TEXT_LINE_END CRLF)
  set(S3UNPACK_TEXT_BOM ON)
  # The program that ships has no debug sections, and its header no time of
  # the link: the same sources give the same bytes.
  target_link_options(s3unpack PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s> -Wl,--no-insert-timestamp)
else()
  include(GNUInstallDirs)
  set(S3UNPACK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(S3UNPACK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  set(CPACK_GENERATOR TGZ)
  set(S3UNPACK_TEXT_LINE_END LF)
  set(S3UNPACK_TEXT_BOM OFF)
  if(APPLE)
    # Without the debug map (the STABS entries that name each object file,
    # with its path and time): the same sources give the same bytes.
    target_link_options(s3unpack PRIVATE $<$<CONFIG:Release,MinSizeRel>:-Wl,-S>)
  endif()
endif()

# The player's documents, README.md and doc/behaviour.md, as plain text
# (cmake/markdown_text.cmake): a link between them names the other's text
# file, which lies beside it.
set(text_links doc/behaviour.md=behaviour.txt,../README.md=README.txt)
set(text_documents "")
foreach(page README.md doc/behaviour.md)
  get_filename_component(name ${page} NAME_WE)
  set(text ${PROJECT_BINARY_DIR}/doc/${name}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${page} -DOUTPUT=${text}
      -DLINE_END=${S3UNPACK_TEXT_LINE_END} -DBOM=${S3UNPACK_TEXT_BOM} -DLINKS=${text_links}
      -P ${PROJECT_SOURCE_DIR}/cmake/markdown_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${page} ${PROJECT_SOURCE_DIR}/cmake/markdown_text.cmake
    COMMENT "Writing ${page} as doc/${name}.txt"
    VERBATIM)
  list(APPEND text_documents ${text})
endforeach()
add_custom_target(s3unpack_documents DEPENDS ${text_documents})
# Whatever builds the program builds its documents, for the install.
add_dependencies(s3unpack s3unpack_documents)

# The directories that the install makes get the same mode under any umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS s3unpack RUNTIME DESTINATION ${S3UNPACK_INSTALL_BINDIR})
# The licence with the same line ends as the documents beside it.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/doc/LICENSE @ONLY
  NEWLINE_STYLE ${S3UNPACK_TEXT_LINE_END})
install(FILES ${text_documents} ${PROJECT_BINARY_DIR}/doc/LICENSE DESTINATION ${S3UNPACK_INSTALL_DOCDIR})
if(NOT WIN32)
  # The tarball carries the documents at its top too, where a player who
  # unpacks it looks first, as the zip does; an install into a prefix
  # leaves them out (cmake/tarball_documents.cmake puts them there before
  # the archive is made).
  set(CPACK_S3UNPACK_TOP_DOCUMENTS ${text_documents} ${PROJECT_BINARY_DIR}/doc/LICENSE)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/tarball_documents.cmake)
endif()
if(NOT WIN32)
  # The man page carries the version of project(): it is configured into the
  # build tree and installed from there. doc/s3unpack.1.in is written from
  # doc/behaviour.md by cmake/man_page.py, and a test checks that it is
  # current.
  configure_file(${PROJECT_SOURCE_DIR}/doc/s3unpack.1.in ${PROJECT_BINARY_DIR}/doc/s3unpack.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/doc/s3unpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The s3unpack developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# CPack lists an archive's files as the folder gives them, with their owner
# and times: once it is made, each archive is written again with its entries
# in sorted order, one time for all (SOURCE_DATE_EPOCH), owner 0 and fixed
# modes (cmake/reproducible_archives.cmake).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(CPACK_S3UNPACK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_S3UNPACK_REWRITE ${PROJECT_SOURCE_DIR}/cmake/reproducible_archive.py)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_archives.cmake)
else()
  message(STATUS "python3 not found: the archives that CPack makes are left as it makes them, not reproducible")
endif()
include(CPack)
