# The Windows build's tests run under wine (tests/support/wine-run.sh.in), with the Qt for
# Windows they were built against and the mingw runtime on their path. The runtime is copied
# into the build, so that the tests also run on a machine whose own mingw-w64 is another
# version or absent (a Debian 13 root running this build under its wine).
string(REPLACE "/" "\\\\" qt_bin "Z:${TESSARIL_WINDOWS_QT}/bin")
file(GLOB gcc_dll_dirs LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
list(GET gcc_dll_dirs -1 gcc_dll_dir)
set(wine_runtime ${CMAKE_BINARY_DIR}/wine-runtime)
file(COPY ${gcc_dll_dir}/libstdc++-6.dll ${gcc_dll_dir}/libgcc_s_seh-1.dll
          /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll DESTINATION ${wine_runtime})
string(REPLACE "/" "\\\\" runtime_bin "Z:${wine_runtime}")
set(wine_dll_path "${qt_bin};${runtime_bin}")
string(REPLACE "/" "\\\\" wine_qt_plugins "Z:${TESSARIL_WINDOWS_QT}/plugins")
set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
set(TESSARIL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${TESSARIL_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARIL_WINE_RUN})

# One wine server for the whole run, so that each test does not wait for one to start.
add_test(NAME windows.wine.start COMMAND ${TESSARIL_WINE_RUN} --server-start)
add_test(NAME windows.wine.stop COMMAND ${TESSARIL_WINE_RUN} --server-stop)
set_tests_properties(windows.wine.start PROPERTIES FIXTURES_SETUP tessaril_wine TIMEOUT 120)
set_tests_properties(windows.wine.stop PROPERTIES FIXTURES_CLEANUP tessaril_wine TIMEOUT 60)

# A test of the Windows build: under wine, with a time limit (a program that waits on a
# dialog nobody sees would otherwise hold the run for ever).
function(tessaril_windows_test name)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED tessaril_wine ${ARGN})
    get_test_property(${name} TIMEOUT limit)
    if(NOT limit)
        set_tests_properties(${name} PROPERTIES TIMEOUT 120)
    endif()
endfunction()
