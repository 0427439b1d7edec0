# Copies the package's changelog after checking that its newest entry is the
# version being built, so the two cannot drift apart.
#   cmake -DCHANGELOG=... -DVERSION=... -DOUTPUT=... -P changelog.cmake
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^nimbrel \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is not a changelog entry: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: newest entry is ${CMAKE_MATCH_1} but the project is ${VERSION}; add an entry")
endif()
configure_file("${CHANGELOG}" "${OUTPUT}" COPYONLY)
