function(vorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # clang knows no -Wshadow=local.
    target_compile_options(${target} PRIVATE -Wshadow=local)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang with libstdc++ 12 reports the library's own use of std::get_temporary_buffer (in
    # std::stable_sort) as deprecated, at every caller.
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  endif()
  if(VORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
