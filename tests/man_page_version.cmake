# cmake -DPAGE=FILE -DVERSION=VERSION -P man_page_version.cmake
# Fails unless the man page FILE has one title line, and its source field is
# "s3unpack VERSION": the footer that `man` shows.
if(NOT VERSION)
  message(FATAL_ERROR "no VERSION given")
endif()
file(STRINGS ${PAGE} titles REGEX "^\\.TH ")
list(LENGTH titles count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${PAGE}: ${count} .TH lines, not 1: ${titles}")
endif()
if(NOT titles MATCHES "^\\.TH S3UNPACK 1 [0-9-]+ \"s3unpack ([^\"]*)\" \"User Commands\"$")
  message(FATAL_ERROR "${PAGE}: the title line is not .TH S3UNPACK 1 DATE \"s3unpack VERSION\" \"User Commands\": ${titles}")
endif()
if(NOT "${CMAKE_MATCH_1}" STREQUAL "${VERSION}")
  message(FATAL_ERROR "${PAGE}: the title line gives version \"${CMAKE_MATCH_1}\", project() ${VERSION}")
endif()
message(STATUS "${PAGE}: version ${CMAKE_MATCH_1}")
