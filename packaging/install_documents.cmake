# SPDX-License-Identifier: MIT
# Run by `cmake --install` and CPack: writes the documents of this install, naming the folders
# of the prefix it installs to, and installs them compressed where a distribution wants them.
# Set by the caller: source_dir, work_dir, version, gzip, data_dir, doc_dir, man_dir.
foreach(dir data_dir doc_dir)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_path "${${dir}}")
  else()
    set(${dir}_path "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(PROJECT_VERSION ${version})
set(TUVAK_INSTALL_DATADIR ${data_dir})
set(TUVAK_DATA_PATH ${data_dir_path})
set(TUVAK_DOC_PATH ${doc_dir_path})
file(MAKE_DIRECTORY ${work_dir})

# The game folder's README.TXT tells of files in that folder; an installed copy writes in the
# player's folder, so its FILES section is replaced and the rest kept word for word.
file(READ ${source_dir}/content/readme/README.TXT readme)
string(FIND "${readme}" "FILES\n-----\n" files_at)
string(FIND "${readme}" "COMMAND LINE\n------------\n" command_line_at)
if(files_at LESS 0 OR command_line_at LESS files_at)
  message(FATAL_ERROR "content/readme/README.TXT: no FILES section before COMMAND LINE")
endif()
string(SUBSTRING "${readme}" 0 ${files_at} before)
string(SUBSTRING "${readme}" ${command_line_at} -1 after)
configure_file(${source_dir}/packaging/README.files.in ${work_dir}/README.files @ONLY)
file(READ ${work_dir}/README.files files)
file(WRITE ${work_dir}/README.TXT "${before}${files}${after}")

configure_file(${source_dir}/packaging/tuvak.6.in ${work_dir}/tuvak.6 @ONLY)
file(COPY_FILE ${source_dir}/debian/changelog ${work_dir}/changelog)
foreach(name tuvak.6 changelog)
  execute_process(COMMAND ${gzip} -9nf ${work_dir}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(INSTALL ${work_dir}/tuvak.6.gz DESTINATION ${CMAKE_INSTALL_PREFIX}/${man_dir}/man6)
file(INSTALL ${work_dir}/README.TXT ${work_dir}/changelog.gz DESTINATION ${doc_dir_path})
