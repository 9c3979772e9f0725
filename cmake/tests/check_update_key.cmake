# Which builds take the test update key: cmake -P check_update_key.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../TavrelUpdateKey.cmake)

set(test_key "${TAVREL_TEST_UPDATE_PUBLIC_KEY}")
string(REGEX REPLACE "=+$" "" unpadded "${test_key}")
# The same bytes: the last character's two unused bits set.
string(REGEX REPLACE "o$" "p" other_bits "${unpadded}")
set(maker_key "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=")

# Rows: name | build type | tests | release | key | expected ("test", "key" or "refused")
set(rows
  "debug takes the test key|Debug|OFF|OFF||test"
  "a test build takes the test key|RelWithDebInfo|ON|OFF||test"
  "a test build may name the test key|RelWithDebInfo|ON|OFF|${unpadded}|test"
  "release without a key|Release|ON|OFF||refused"
  "release with the test key|Release|OFF|OFF|${test_key}|refused"
  "release with the test key unpadded|Release|OFF|OFF|${unpadded}|refused"
  "release with the test key's other spelling|Release|OFF|OFF|${other_bits}|refused"
  "marked release in debug|Debug|ON|ON||refused"
  "MinSizeRel without a key|MinSizeRel|ON|OFF||refused"
  "RelWithDebInfo without the tests|RelWithDebInfo|OFF|OFF||refused"
  "no build type|||OFF||refused"
  "no build type with the test key|||OFF|${unpadded}|refused"
  "release with the maker's key|Release|OFF|OFF|${maker_key}|key"
  "MinSizeRel with the maker's key|MinSizeRel|OFF|OFF|${maker_key}|key"
  "a key of the wrong length|Release|OFF|OFF|AAAA|refused"
  "no base64|Release|OFF|OFF|not a key!|refused")

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 type)
  list(GET fields 2 tests)
  list(GET fields 3 release)
  list(GET fields 4 key)
  list(GET fields 5 expected)
  tavrel_update_key("${type}" "${tests}" "${release}" "${key}" got is_test error)
  if(error)
    set(outcome refused)
  elseif(is_test)
    set(outcome test)
  else()
    set(outcome key)
  endif()
  if(NOT outcome STREQUAL expected)
    message(SEND_ERROR "${name}: ${outcome}, expected ${expected} (${error})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} rows failed")
endif()
message(STATUS "update key rules hold")
