# Run by CPack on its staging tree before it builds the package (CPACK_PRE_BUILD_SCRIPTS): every
# directory 0755. CMake creates the directories an install() implies with mkdir, so the umask of
# whoever runs cpack (077 on a hardened root account) would otherwise reach the package.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(directory IN LISTS directories)
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                          WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
