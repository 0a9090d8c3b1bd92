# vorn_warnings(target [CONVERSIONS]): CONVERSIONS adds the implicit-conversion warnings, which the
# library and the Python module keep clean (a value read from a file is narrowed with a check; a cast
# only where the range is known).
function(vorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wimplicit-fallthrough)
  if("CONVERSIONS" IN_LIST ARGN)
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # clang knows no -Wshadow=local.
    # In a unity build a source's anonymous namespace is not its main file's: g++ would warn of
    # every class that holds such a type.
    target_compile_options(${target} PRIVATE -Wshadow=local -Wno-subobject-linkage)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang with libstdc++ 12 reports the library's own use of std::get_temporary_buffer (in
    # std::stable_sort) as deprecated, at every caller.
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  endif()
  if(VORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
