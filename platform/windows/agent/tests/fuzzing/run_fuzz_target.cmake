# Runs one fuzz target as a ctest test (see CMakeLists.txt), always on a
# fresh copy of its corpus in WORK_DIR so that nothing is ever written into
# the repository's corpus.
#   cmake -DFUZZER=<program> -DCORPUS=<folder> -DWORK_DIR=<folder>
#         [-DSEED_WRITER=<program>] [-DSECONDS=<n> [-DDICTIONARY=<file>]]
#         -P run_fuzz_target.cmake
# With SECONDS the program is a libFuzzer build and fuzzes that long; a
# crash, a sanitizer report or a broken property fails the test, and the
# input that did it is left in WORK_DIR. Without SECONDS it is a replay
# build and runs once on every corpus file.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/corpus")
if(EXISTS "${CORPUS}")
  file(COPY "${CORPUS}/" DESTINATION "${WORK_DIR}/corpus")
endif()
if(SEED_WRITER)
  get_filename_component(target_name "${FUZZER}" NAME)
  execute_process(COMMAND "${SEED_WRITER}" "${target_name}" "${WORK_DIR}/corpus" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SEED_WRITER} failed: ${result}")
  endif()
endif()

set(ENV{UBSAN_OPTIONS} "print_stacktrace=1")
if(DEFINED SECONDS)
  set(command "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 "-artifact_prefix=${WORK_DIR}/")
  if(DICTIONARY)
    list(APPEND command "-dict=${DICTIONARY}")
  endif()
  list(APPEND command "${WORK_DIR}/corpus")
else()
  set(command "${FUZZER}" "${WORK_DIR}/corpus")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed: ${result}")
endif()
