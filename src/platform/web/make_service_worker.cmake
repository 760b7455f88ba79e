# SPDX-License-Identifier: MIT
# Writes the page's service worker with a cache name made of this build's files.
#   cmake -DWEB_DIR=DIR -DTEMPLATE=service_worker.js.in -P make_service_worker.cmake
set(digests "")
foreach(name index.html tuvak.js tuvak.wasm tuvak.data manifest.webmanifest sound_worklet.js tuvak_sound.wasm)
  file(SHA256 ${WEB_DIR}/${name} digest)
  string(APPEND digests ${digest})
endforeach()
string(SHA256 build_id "${digests}")
string(SUBSTRING ${build_id} 0 16 TUVAK_BUILD_ID)
configure_file(${TEMPLATE} ${WEB_DIR}/sw.js @ONLY)
