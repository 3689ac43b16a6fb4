# Helpers that give every folder the same target shape.
#
# Includes are written from the repository root (<platform/ole/QZVVariant.h>). The root is not on
# any include path: each library publishes only its own folder, through a symbolic link under the
# build tree. A target therefore sees the headers of the folders it links to and no others, so a
# wrong-way include fails to compile instead of slipping through.

set(QZV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)

if(QZV_SANITIZE)
  set(QZV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${QZV_SANITIZE_FLAGS})
  add_link_options(${QZV_SANITIZE_FLAGS})
endif()

# qzv_publish_folder(target folder [scope]): expose <folder/...> to the target and its dependents
# (scope INTERFACE for a header-only target).
function(qzv_publish_folder target folder)
  set(scope PUBLIC)
  if(ARGC GREATER 2)
    set(scope ${ARGV2})
  endif()
  string(REPLACE "/" "_" key "${folder}")
  set(root "${PROJECT_BINARY_DIR}/include/${key}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# qzv_add_library(NAME name FOLDER folder SOURCES ... LINKS ...)
function(qzv_add_library)
  cmake_parse_arguments(A "" "NAME;FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  qzv_publish_folder(${A_NAME} ${A_FOLDER})
  target_link_libraries(${A_NAME} PUBLIC ${A_LINKS})
  target_compile_options(${A_NAME} PRIVATE ${QZV_WARNINGS})
  set_target_properties(${A_NAME} PROPERTIES AUTOMOC ON)
endfunction()

# qzv_add_test(NAME name SOURCES ... LINKS ... [LABELS ...])
function(qzv_add_test)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINKS} qzv_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_options(${A_NAME} PRIVATE ${QZV_WARNINGS})
  set_target_properties(${A_NAME} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${A_LABELS}")
endfunction()

# qzv_add_bench(NAME name SOURCES ... LINKS ...)
function(qzv_add_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LINKS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINKS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_options(${A_NAME} PRIVATE ${QZV_WARNINGS})
endfunction()
