# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a built program's --help through cli_pages into its manual page (gzip -9n, as Debian
# keeps them) and its bash completion script. Called at build time by packaging/CMakeLists.txt:
#   cmake -DPROGRAM=path -DNAME=name -DTOOL=cli_pages -DSUMMARY=... -DSOURCE=... -DSEE_ALSO=...
#         -DEXTENSION=kss -DOUT_DIR=dir -P cli_pages.cmake
# A sanitizer build's program must not fail on a leak report at exit.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
set(help "${OUT_DIR}/${NAME}.help")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_FILE "${help}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --help failed: ${status}")
endif()
execute_process(COMMAND "${TOOL}" man "${NAME}" "${SUMMARY}" "${SOURCE}" ${SEE_ALSO}
                INPUT_FILE "${help}" OUTPUT_FILE "${OUT_DIR}/${NAME}.1" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cli_pages man ${NAME} failed: ${status}")
endif()
execute_process(COMMAND gzip -9n -c "${OUT_DIR}/${NAME}.1" OUTPUT_FILE "${OUT_DIR}/${NAME}.1.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${NAME}.1 failed: ${status}")
endif()
execute_process(COMMAND "${TOOL}" completion "${NAME}" "${EXTENSION}"
                INPUT_FILE "${help}" OUTPUT_FILE "${OUT_DIR}/completions/${NAME}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cli_pages completion ${NAME} failed: ${status}")
endif()
