# The three libraries the host is built on, as the same targets on both
# platforms:
#   tandomar_dep_json           nlohmann/json 3.11 (header-only)
#   tandomar_dep_protobuf_lite  Protocol Buffers 3.21, lite runtime
#   tandomar_dep_sodium         libsodium 1.0.18
# and TANDOMAR_PROTOC, the host's protoc of the same version as the runtime.
# On Linux they are Debian's packages. For Windows, Debian ships no MinGW
# builds of protobuf and libsodium: scripts/build-windows-deps.sh builds them
# from Debian's source packages into a prefix outside the repository.

add_library(tandomar_dep_json INTERFACE)
add_library(tandomar_dep_protobuf_lite INTERFACE)
add_library(tandomar_dep_sodium INTERFACE)

find_program(TANDOMAR_PROTOC protoc REQUIRED)
execute_process(COMMAND "${TANDOMAR_PROTOC}" --version
                OUTPUT_VARIABLE _tandomar_protoc_output OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^libprotoc " "" TANDOMAR_PROTOC_VERSION "${_tandomar_protoc_output}")

if(NOT TANDOMAR_TARGET_WINDOWS)
  # Statically linked programs take the archives Debian ships beside the
  # shared libraries.
  set(Protobuf_USE_STATIC_LIBS ${TANDOMAR_STATIC_PROGRAMS})
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(Protobuf 3.21 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium>=1.0.18)

  target_link_libraries(tandomar_dep_json INTERFACE nlohmann_json::nlohmann_json)
  target_link_libraries(tandomar_dep_protobuf_lite INTERFACE protobuf::libprotobuf-lite)
  if(TANDOMAR_STATIC_PROGRAMS)
    find_package(Threads REQUIRED)
    find_library(TANDOMAR_SODIUM_ARCHIVE NAMES libsodium.a REQUIRED)
    target_include_directories(tandomar_dep_sodium SYSTEM INTERFACE ${sodium_INCLUDE_DIRS})
    target_link_libraries(tandomar_dep_sodium INTERFACE "${TANDOMAR_SODIUM_ARCHIVE}" Threads::Threads)
  else()
    target_link_libraries(tandomar_dep_sodium INTERFACE PkgConfig::sodium)
  endif()
  set(_tandomar_protobuf_runtime_version "${Protobuf_VERSION}")
else()
  set(TANDOMAR_WINDOWS_DEPS "" CACHE PATH
      "Prefix of the MinGW builds of libsodium and protobuf-lite (printed by scripts/build-windows-deps.sh)")
  if(TANDOMAR_WINDOWS_DEPS STREQUAL "")
    # Not given: the script finds its cached build (at once) or makes one
    # (a minute or two), and prints the prefix last.
    execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-windows-deps.sh"
                    OUTPUT_VARIABLE _tandomar_deps_output RESULT_VARIABLE _tandomar_deps_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _tandomar_deps_result EQUAL 0)
      message(FATAL_ERROR "scripts/build-windows-deps.sh failed; its messages are above.")
    endif()
    string(REGEX REPLACE ".*\n" "" _tandomar_deps_prefix "${_tandomar_deps_output}")
    set(TANDOMAR_WINDOWS_DEPS "${_tandomar_deps_prefix}" CACHE PATH
        "Prefix of the MinGW builds of libsodium and protobuf-lite" FORCE)
  endif()
  if(NOT EXISTS "${TANDOMAR_WINDOWS_DEPS}/.stamp")
    message(FATAL_ERROR "TANDOMAR_WINDOWS_DEPS='${TANDOMAR_WINDOWS_DEPS}' holds no finished build; "
                        "leave it empty to have scripts/build-windows-deps.sh find or make one, "
                        "or pass the prefix that script prints.")
  endif()

  # Only the nlohmann folder is given to the cross compiler, never all of
  # the Linux /usr/include.
  set(NLOHMANN_JSON_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
      "Folder that holds the host's nlohmann/json.hpp")
  file(COPY "${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann"
       DESTINATION "${CMAKE_BINARY_DIR}/nlohmann-json-include")
  target_include_directories(tandomar_dep_json SYSTEM INTERFACE
                             "${CMAKE_BINARY_DIR}/nlohmann-json-include")

  add_library(tandomar_mingw_protobuf_lite STATIC IMPORTED)
  set_target_properties(tandomar_mingw_protobuf_lite PROPERTIES
    IMPORTED_LOCATION "${TANDOMAR_WINDOWS_DEPS}/lib/libprotobuf-lite.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TANDOMAR_WINDOWS_DEPS}/include")
  add_library(tandomar_mingw_sodium STATIC IMPORTED)
  set_target_properties(tandomar_mingw_sodium PROPERTIES
    IMPORTED_LOCATION "${TANDOMAR_WINDOWS_DEPS}/lib/libsodium.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TANDOMAR_WINDOWS_DEPS}/include"
    INTERFACE_COMPILE_DEFINITIONS "SODIUM_STATIC=1"
    # libsodium draws its random bytes through RtlGenRandom.
    INTERFACE_LINK_LIBRARIES advapi32)
  target_link_libraries(tandomar_dep_protobuf_lite INTERFACE tandomar_mingw_protobuf_lite)
  target_link_libraries(tandomar_dep_sodium INTERFACE tandomar_mingw_sodium)

  file(STRINGS "${TANDOMAR_WINDOWS_DEPS}/include/google/protobuf/stubs/common.h" _tandomar_version_line
       REGEX "^#define GOOGLE_PROTOBUF_VERSION [0-9]+")
  string(REGEX REPLACE "^#define GOOGLE_PROTOBUF_VERSION ([0-9]+).*" "\\1" _tandomar_version_number
         "${_tandomar_version_line}")
  math(EXPR _tandomar_major "${_tandomar_version_number} / 1000000")
  math(EXPR _tandomar_minor "${_tandomar_version_number} / 1000 % 1000")
  math(EXPR _tandomar_patch "${_tandomar_version_number} % 1000")
  set(_tandomar_protobuf_runtime_version "${_tandomar_major}.${_tandomar_minor}.${_tandomar_patch}")
endif()

# Generated code must come from the protoc that matches the runtime.
if(NOT TANDOMAR_PROTOC_VERSION VERSION_EQUAL _tandomar_protobuf_runtime_version)
  message(FATAL_ERROR "protoc ${TANDOMAR_PROTOC_VERSION} does not match the protobuf runtime "
                      "${_tandomar_protobuf_runtime_version}")
endif()

# The benchmarks reuse the tests' doubles, which are built on GoogleTest.
if(TANDOMAR_BUILD_TESTS OR TANDOMAR_BUILD_BENCHMARKS)
  find_package(GTest REQUIRED)
endif()
if(TANDOMAR_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
