# Fuzz targets. Each lives beside the code it exercises as <name>_fuzzer.cc,
# with its seed corpus in fuzz_corpus/<name>_fuzzer/ next to it. They link
# the portable core and the fuzzing helpers of tests/fuzzing.
#
# With TANDOMAR_LIBFUZZER (the linux-fuzz preset, clang) each is a libFuzzer
# program, and its ctest test fuzzes a copy of the corpus for
# TANDOMAR_FUZZ_SECONDS. Otherwise each gets a replay main, and its ctest
# test runs it once on every corpus file, so that an input saved into a
# corpus stays a regression case in every build.
option(TANDOMAR_LIBFUZZER "Link the fuzz targets with libFuzzer (clang only)" OFF)
set(TANDOMAR_FUZZ_SECONDS 60 CACHE STRING "How long ctest fuzzes each libFuzzer target, in seconds")

set(tandomar_fuzz_runner "${CMAKE_CURRENT_SOURCE_DIR}/../tests/fuzzing/run_fuzz_target.cmake")

# tandomar_add_fuzzer(<folder> <name> [DICTIONARY <file below src/>]
#                     [SEEDS_FROM <program>])
# builds <folder>/<name>.cc. SEEDS_FROM names a program that writes more
# seeds for <name> into the folder it is given before each run.
function(tandomar_add_fuzzer folder name)
  cmake_parse_arguments(PARSE_ARGV 2 fuzzer "" "DICTIONARY;SEEDS_FROM" "")
  add_executable(${name} ${folder}/${name}.cc)
  target_link_libraries(${name} PRIVATE tandomar_native_host tandomar_fuzz_support)
  tandomar_set_warnings(${name})

  set(arguments
    -DFUZZER=$<TARGET_FILE:${name}>
    -DCORPUS=${CMAKE_CURRENT_SOURCE_DIR}/${folder}/fuzz_corpus/${name}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  if(fuzzer_SEEDS_FROM)
    list(APPEND arguments -DSEED_WRITER=$<TARGET_FILE:${fuzzer_SEEDS_FROM}>)
  endif()
  if(TANDOMAR_LIBFUZZER)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(fuzzer_DICTIONARY)
      list(APPEND arguments -DDICTIONARY=${CMAKE_CURRENT_SOURCE_DIR}/${fuzzer_DICTIONARY})
    endif()
    add_test(NAME fuzz.${name}
             COMMAND "${CMAKE_COMMAND}" ${arguments} -DSECONDS=${TANDOMAR_FUZZ_SECONDS}
                     -P "${tandomar_fuzz_runner}")
    math(EXPR timeout "${TANDOMAR_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
  else()
    target_link_libraries(${name} PRIVATE tandomar_fuzz_replay_main)
    add_test(NAME fuzz_replay.${name}
             COMMAND "${CMAKE_COMMAND}" ${arguments} -P "${tandomar_fuzz_runner}")
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz_replay)
  endif()
endfunction()

set(json_messages_dictionary native_protocol/fuzz_corpus/json_messages.dict)
tandomar_add_fuzzer(native_host native_messaging_fuzzer DICTIONARY ${json_messages_dictionary})
tandomar_add_fuzzer(native_host host_config_fuzzer DICTIONARY ${json_messages_dictionary})
tandomar_add_fuzzer(native_protocol message_encoder_fuzzer DICTIONARY ${json_messages_dictionary})
tandomar_add_fuzzer(native_protocol text_encodings_fuzzer)
tandomar_add_fuzzer(input control_translation_fuzzer DICTIONARY ${json_messages_dictionary})
tandomar_add_fuzzer(session_ticket session_request_fuzzer DICTIONARY ${json_messages_dictionary}
                    SEEDS_FROM tandomar-fuzz-ticket-seeds)
tandomar_add_fuzzer(session_ticket session_ticket_fuzzer SEEDS_FROM tandomar-fuzz-ticket-seeds)
