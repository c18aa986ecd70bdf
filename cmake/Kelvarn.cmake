# Shared build rules: warnings, sanitizers and the helpers every folder uses.
#
#   kv_library(NAME SOURCES... [LIBS ...])             static library, root on the include path
#   kv_executable(NAME SOURCES... [LIBS ...])          program in bin/
#   kv_test(NAME SOURCES... [LIBS ...] [LABELS ...])   GoogleTest program, each case a CTest test
#   kv_fuzzer(NAME SOURCES... [LIBS ...] [SECONDS n])  libFuzzer target (fuzz tree only), run by CTest
#   kv_benchmark(NAME SOURCES... [LIBS ...])           Google Benchmark program (not run by CTest)
#
# Test labels: "display" needs an X server (the test command starts Xvfb), "e2e" starts a real
# program, "slow" is left out of the sanitizer run. Tests labelled "display" or "e2e" never run
# at the same time as each other.

add_library(kv_options INTERFACE)
target_include_directories(kv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(kv_options INTERFACE -Wall -Wextra)
target_link_libraries(kv_options INTERFACE Threads::Threads)
if(KELVARN_WEB)
    # What the C++ library of Debian's Emscripten lacks.
    target_include_directories(kv_options SYSTEM BEFORE INTERFACE
        ${PROJECT_SOURCE_DIR}/platform/web/compat)
endif()

if(KELVARN_SANITIZE)
    target_compile_options(kv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(kv_options INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(kv_options INTERFACE KELVARN_SANITIZE=1)
endif()
if(KELVARN_FUZZ)
    target_compile_options(kv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-omit-frame-pointer)
    target_link_options(kv_options INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(kv_options INTERFACE KELVARN_FUZZ=1)
    add_custom_target(fuzzers)
endif()

function(kv_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_UNPARSED_ARGUMENTS} ${A_SOURCES})
    target_link_libraries(${name} PUBLIC kv_options ${A_LIBS})
endfunction()

function(kv_executable name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_UNPARSED_ARGUMENTS} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE kv_options ${A_LIBS})
endfunction()

if(NOT KELVARN_FUZZ AND NOT KELVARN_WEB)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

function(kv_test name)
    if(KELVARN_FUZZ OR KELVARN_WEB)
        return()
    endif()
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${A_UNPARSED_ARGUMENTS} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE kv_options GTest::gtest GTest::gtest_main GTest::gmock
                                          ${A_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    # Tests on the one X server share its keyboard focus and screen: they take turns.
    set(lock "")
    if("display" IN_LIST A_LABELS OR "e2e" IN_LIST A_LABELS)
        set(lock RESOURCE_LOCK xserver)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                         PROPERTIES TIMEOUT ${A_TIMEOUT} ${lock})
    # The labels are set after discovery: gtest_discover_tests passes PROPERTIES on unquoted, so
    # a list of labels would keep only its first.
    if(A_LABELS)
        set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${labels_script}
             "foreach(test IN LISTS ${name}_TESTS)\n"
             "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${A_LABELS}\")\n"
             "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
    endif()
endfunction()

function(kv_fuzzer name)
    if(NOT KELVARN_FUZZ)
        return()
    endif()
    cmake_parse_arguments(A "" "SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT A_SECONDS)
        set(A_SECONDS 20)
    endif()
    add_executable(${name} ${A_UNPARSED_ARGUMENTS} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE kv_options ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
    # Seeds live in fuzz/corpus/<name>/ when there are any; new finds go to a scratch folder.
    # A fixed seed makes a run repeatable on the same machine.
    set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set(scratch ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${scratch})
    set(dirs ${scratch})
    if(EXISTS ${seeds})
        list(APPEND dirs ${seeds})
    endif()
    add_test(NAME fuzz.${name}
             COMMAND ${name} -seed=1 -max_total_time=${A_SECONDS} -rss_limit_mb=2048 -timeout=10
                     -print_final_stats=1 ${dirs})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

function(kv_benchmark name)
    if(KELVARN_FUZZ OR NOT KELVARN_BENCH)
        return()
    endif()
    find_package(benchmark REQUIRED)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_UNPARSED_ARGUMENTS} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE kv_options benchmark::benchmark ${A_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every child folder of the current one that holds a CMakeLists.txt.
function(kv_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
