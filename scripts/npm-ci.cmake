# Installs the page's packages (npm ci in ui/) unless the stamp inside node_modules is newer than
# the lock file. Build folders share ui/node_modules: the lock keeps a second build from running
# npm ci while the first one's is replacing the folder, and the check after it lets the second
# one use what the first installed.
#   cmake -DNPM=<npm> -DUI_DIR=<ui> -DSTAMP=<stamp> -P npm-ci.cmake
file(LOCK ${UI_DIR}/.npm-ci.lock GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "Could not take ${UI_DIR}/.npm-ci.lock: ${locked}")
endif()
if(NOT EXISTS ${STAMP} OR ${UI_DIR}/package-lock.json IS_NEWER_THAN ${STAMP})
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "npm ci in ${UI_DIR} failed: ${failed}")
  endif()
  file(TOUCH ${STAMP})
endif()
