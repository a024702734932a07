# The tests of the Windows build: the analysers over bytes in memory, the
# national support and the Win32 backend. Each test program runs as one
# test, through Wine when cross-built, so the emulator starts once per program.
enable_testing()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(VXDIR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VXDIR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

add_library(vxdir_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/analysis_harness.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/media_lines.cpp)
target_link_libraries(vxdir_test_support PUBLIC vxdir_core GTest::gtest)
target_include_directories(vxdir_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)

file(GLOB_RECURSE analysis_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/analysis/*.cpp)
# Real files come from Debian tools, which the POSIX build's tests run.
list(FILTER analysis_tests EXCLUDE REGEX "_real_files\\.cpp$")
file(GLOB backend_tests CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/common/*.cpp ${CMAKE_SOURCE_DIR}/tests/platform/windows/*.cpp)
# A second process that holds a file open, for the sharing tests.
add_executable(hold_file ${CMAKE_SOURCE_DIR}/tests/platform/windows/helpers/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode)
set(test_programs analysis national platform_windows)
set(test_analysis_sources ${analysis_tests})
set(test_national_sources ${CMAKE_SOURCE_DIR}/tests/console/test_national.cpp)
set(test_platform_windows_sources ${backend_tests})

# A prefix of the build's own, quiet, without the runtimes Wine would offer to fetch.
set(wine_environment
  WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
# The prefix is made once before the tests, not by each of them at the same time.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
  # Drives of the prefix's own and a share, each a folder of the build, for
  # the tests of drive roots and shares: R: and \\vxserver\share empty, S: a
  # case-sensitive folder with two names that differ only in case, which
  # Wine cannot make side by side. And the locales whose names Wine takes its
  # own locale from, which it needs also to write names outside ASCII.
  add_test(NAME wine_drives COMMAND sh -c [[
    set -e
    rm -rf "$1/drive-r" "$1/drive-s" "$1/share"
    mkdir -p "$1/drive-r" "$1/drive-s" "$1/share" "$1/wine-prefix/dosdevices/unc/vxserver"
    printf upper >"$1/drive-s/ABC.txt" && printf lower >"$1/drive-s/abc.txt"
    ln -sfn "$1/drive-r" "$1/wine-prefix/dosdevices/r:"
    ln -sfn "$1/drive-s" "$1/wine-prefix/dosdevices/s:"
    ln -sfn "$1/share" "$1/wine-prefix/dosdevices/unc/vxserver/share"
    mkdir -p "$1/locales"
    for locale in en_US de_DE ru_RU; do
      [ -d "$1/locales/$locale.UTF-8" ] || localedef -i $locale -f UTF-8 "$1/locales/$locale.UTF-8" >/dev/null 2>&1 ||
        [ -d "$1/locales/$locale.UTF-8" ]
    done]] sh ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_drives PROPERTIES FIXTURES_SETUP wine DEPENDS wine_prefix)
endif()
foreach(program ${test_programs})
  if(NOT test_${program}_sources)
    continue()
  endif()
  add_executable(test_${program} ${test_${program}_sources})
  target_link_libraries(test_${program} PRIVATE vxdir_test_support GTest::gtest GTest::gtest_main)
  add_dependencies(test_${program} vxdir)
  target_compile_definitions(test_${program} PRIVATE VXDIR_BINARY="$<TARGET_FILE:vxdir>")
  add_test(NAME test_${program} COMMAND test_${program})
  set_tests_properties(test_${program} PROPERTIES TIMEOUT 600 ENVIRONMENT "${wine_environment}"
    FIXTURES_REQUIRED wine)
endforeach()
if(TARGET test_platform_windows)
  add_dependencies(test_platform_windows hold_file)
  target_include_directories(test_platform_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/common)
  target_compile_definitions(test_platform_windows PRIVATE VXDIR_HOLD_FILE="$<TARGET_FILE:hold_file>")
  # Wine takes its time zone from TZ and its locale, with the OEM code page,
  # from LC_ALL: the daylight-saving test needs a zone that has it, the
  # listings one locale. The tests of another zone or code page run on their own.
  set(locale_path LOCPATH=${CMAKE_BINARY_DIR}/locales)
  set_tests_properties(test_platform_windows PROPERTIES
    ENVIRONMENT "${wine_environment};${locale_path};TZ=Europe/Berlin;LC_ALL=en_US.UTF-8;GTEST_FILTER=-InNewYork.*:InRussian.*:InGerman.*")
  function(vxdir_windows_suite suite zone locale)
    add_test(NAME test_platform_windows_${suite} COMMAND test_platform_windows --gtest_filter=${suite}.*)
    set_tests_properties(test_platform_windows_${suite} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine
      ENVIRONMENT "${wine_environment};${locale_path};TZ=${zone};LC_ALL=${locale}" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
  endfunction()
  vxdir_windows_suite(InNewYork America/New_York en_US.UTF-8)
  vxdir_windows_suite(InRussian Europe/Berlin ru_RU.UTF-8)
  vxdir_windows_suite(InGerman Europe/Berlin de_DE.UTF-8)
  # Wine gives a program a console only on a terminal: the console tests run
  # once more on a pseudo-terminal of their own.
  find_program(VXDIR_SCRIPT script)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND VXDIR_SCRIPT)
    add_test(NAME test_platform_windows_console
      COMMAND ${CMAKE_SOURCE_DIR}/tests/platform/windows/on_terminal.sh
        ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_platform_windows> --gtest_filter=ConsoleRun.*)
    set_tests_properties(test_platform_windows_console PROPERTIES TIMEOUT 300
      ENVIRONMENT "${wine_environment};${locale_path};LC_ALL=de_DE.UTF-8"
      FIXTURES_REQUIRED wine FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
  endif()
endif()
