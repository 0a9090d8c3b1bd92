# System libraries, found through pkg-config so that the Debian 12 and Debian 13
# packages (which ship different CMake config files, or none) are found alike.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(nlohmann_json 3 REQUIRED)

# The command-line programs (the bench tools, which validate one file per process) link qpdf,
# libxml2, Brotli, zlib and FreeType from their static archives where the system ships them.
# A process that validates one small file spends most of its time starting: the dynamic loader
# relocating these shared libraries and running qpdf's initialisers cost more than the whole
# validation of a typical corpus file. ICU and GnuTLS stay shared (their initialisation is their
# own). The Python module links the shared libraries (it loads them once per interpreter).
option(VORN_STATIC_PROGRAMS "Link the command-line programs with static dependency archives" ON)
set(VORN_STATIC_ARCHIVES "")
if(VORN_STATIC_PROGRAMS AND NOT (VORN_SANITIZE OR VORN_FUZZ OR VORN_TSAN))
  # In link order: each archive before the archives it needs.
  foreach(name qpdf jpeg xml2 lzma freetype png16 brotlidec brotlicommon z)
    find_library(VORN_STATIC_${name} NAMES lib${name}.a)
    if(NOT VORN_STATIC_${name})
      message(STATUS "lib${name}.a not found: the programs link the shared libraries")
      set(VORN_STATIC_ARCHIVES "")
      break()
    endif()
    list(APPEND VORN_STATIC_ARCHIVES ${VORN_STATIC_${name}})
  endforeach()
  # A static qpdf needs its crypto library named on the link line.
  if(VORN_STATIC_ARCHIVES)
    pkg_check_modules(GNUTLS IMPORTED_TARGET gnutls)
    if(NOT GNUTLS_FOUND)
      message(STATUS "gnutls not found: the programs link the shared libraries")
      set(VORN_STATIC_ARCHIVES "")
    endif()
  endif()
endif()

# Links `target`, a program that uses vorn_validation, with the static archives chosen above.
function(vorn_static_dependencies target)
  if(VORN_STATIC_ARCHIVES)
    target_link_libraries(${target} PRIVATE vorn_validation ${VORN_STATIC_ARCHIVES}
                          PkgConfig::GNUTLS PkgConfig::ICU m)
  endif()
endfunction()
