# Warnings are errors for the project's own code. Generated gSOAP sources get kelm_generated_options
# instead: they are not ours to fix.
add_library(kelm_warnings INTERFACE)
target_compile_options(kelm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wformat=2 -Wformat-security -Wnon-virtual-dtor -Wcast-align
  -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough -Wundef)
# gcc 12 at -O3 (the demo's Release build) reports a memcpy overlap inside libstdc++'s own
# "text" + std::string that cannot happen (gcc bug 105651); a false error there would stop the
# build, so -Wrestrict stays a warning for gcc 12 alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelm_warnings INTERFACE -Wno-error=restrict)
endif()

add_library(kelm_generated_options INTERFACE)
target_compile_options(kelm_generated_options INTERFACE -w)

if(KELM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every target of the project links this one.
function(kelm_target name)
  target_link_libraries(${name} PRIVATE kelm_warnings)
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()
