# SPDX-License-Identifier: MIT
# One place for the language level, warnings and sanitizer flags of every target.
function(tuvak_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  # Play rounds 32-bit floats at known points: no contraction into fused multiply-adds.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -ffp-contract=off)
  # GCC 12 reports overlaps that cannot happen inside std::string's operator+ (GCC bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TUVAK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # The hardening a distribution asks of a program, in optimised builds (fortified calls need
  # the optimiser). None of it touches arithmetic, so frames and replays stay the same.
  if(NOT EMSCRIPTEN AND NOT TUVAK_SANITIZE AND NOT TUVAK_FUZZ)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    target_compile_options(${target} PRIVATE
      $<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>)
    target_link_options(${target} PRIVATE $<${optimised}:LINKER:-z,relro,-z,now>)
  endif()
  if(TUVAK_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  elseif(TUVAK_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(TUVAK_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz targets link its main. Asserts
    # stay on whatever the build type: a file that breaks one is a finding.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined -g
                                             -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                                             -UNDEBUG)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A static library made of every source file in the calling folder (and below it).
function(tuvak_folder_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose modules are still to come.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  tuvak_target_options(${name})
endfunction()
