# SPDX-License-Identifier: MIT
# Run by cpack on the tree it is about to pack (CPACK_PRE_BUILD_SCRIPTS):
# takes the .comment and .note sections out of every ELF file in it, as
# Debian's own packages are stripped. The compiler's start-up files bring
# .comment into every program, whatever the flags.
if(NOT CPACK_NAVU_OBJCOPY)
  message(FATAL_ERROR "objcopy was not found: the programs cannot be stripped of .comment")
endif()
file(GLOB_RECURSE navu_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS navu_files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_NAVU_OBJCOPY}" --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy could not strip ${file}")
    endif()
  endif()
endforeach()
