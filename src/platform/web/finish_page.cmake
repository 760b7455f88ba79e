# SPDX-License-Identifier: MIT
# Finishes the page once the game is linked: the loader with the sizes of the game's files
# (its loading bar counts them as they come in, compressed or not), the service worker with a
# cache name made of this build's files, and a .gz beside every file a server may send
# compressed.
#   cmake -DWEB_DIR=DIR -DSOURCE_DIR=DIR -P finish_page.cmake
file(SIZE ${WEB_DIR}/tuvak.js TUVAK_JS_SIZE)
file(SIZE ${WEB_DIR}/tuvak.wasm TUVAK_WASM_SIZE)
file(SIZE ${WEB_DIR}/tuvak.data TUVAK_DATA_SIZE)
configure_file(${SOURCE_DIR}/loader.js.in ${WEB_DIR}/loader.js @ONLY)

set(digests "")
foreach(name index.html loader.js tuvak.js tuvak.wasm tuvak.data manifest.webmanifest sound_worklet.js
             tuvak_sound.wasm)
  file(SHA256 ${WEB_DIR}/${name} digest)
  string(APPEND digests ${digest})
endforeach()
string(SHA256 build_id "${digests}")
string(SUBSTRING ${build_id} 0 16 TUVAK_BUILD_ID)
configure_file(${SOURCE_DIR}/service_worker.js.in ${WEB_DIR}/sw.js @ONLY)

find_program(GZIP gzip REQUIRED)
file(GLOB packed ${WEB_DIR}/*.gz)
if(packed)
  file(REMOVE ${packed})
endif()
file(GLOB compressible ${WEB_DIR}/*.html ${WEB_DIR}/*.js ${WEB_DIR}/*.wasm ${WEB_DIR}/*.data
                       ${WEB_DIR}/*.webmanifest)
foreach(path ${compressible})
  execute_process(COMMAND ${GZIP} -9 -n -k -f ${path} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${path}")
  endif()
endforeach()
