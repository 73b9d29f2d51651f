# molvane-cli's tests: in process through its library, and the real binary
# end to end.
find_package(nlohmann_json REQUIRED)

add_executable(molvane_cli_tests cli_test.cpp cli_explain_test.cpp cli_trend_test.cpp cli_series_test.cpp)
target_link_libraries(molvane_cli_tests PRIVATE
  molvane_cli_app nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(molvane_cli_tests PRIVATE
  MOLVANE_CLI_PATH="$<TARGET_FILE:molvane-cli>"
  MOLVANE_VERSION="${PROJECT_VERSION}"
  MOLVANE_SCAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/data/scans")
add_dependencies(molvane_cli_tests molvane-cli)
gtest_discover_tests(molvane_cli_tests DISCOVERY_MODE PRE_TEST)

# The JSON writer and the reports on it, which molvane-cli writes, against
# nlohmann-json's own dump of the same values: the document library alone.
add_executable(molvane_json_tests json_writer_test.cpp json_report_test.cpp)
target_link_libraries(molvane_json_tests PRIVATE
  molvane_document nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
gtest_discover_tests(molvane_json_tests DISCOVERY_MODE PRE_TEST)
