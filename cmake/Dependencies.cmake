# System libraries, found through pkg-config so that the Debian 12 and Debian 13
# packages (which ship different CMake config files, or none) are found alike. Each search names
# the Debian package of the library's development files: when any is missing, one error names
# every package to install. README.md lists the same packages (tests/python/test_readme.py).
find_package(PkgConfig)
set(vorn_missing_packages "")
if(NOT PKG_CONFIG_FOUND)
  list(APPEND vorn_missing_packages pkg-config)
endif()

# vorn_find_library(<prefix> <Debian package> <pkg-config module>...): the target
# PkgConfig::<prefix>, or the package added to the missing ones.
macro(vorn_find_library prefix package)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(${prefix} IMPORTED_TARGET ${ARGN})
  endif()
  if(NOT ${prefix}_FOUND)
    list(APPEND vorn_missing_packages ${package})
  endif()
endmacro()

vorn_find_library(QPDF libqpdf-dev libqpdf)
vorn_find_library(LIBXML2 libxml2-dev libxml-2.0)
vorn_find_library(ICU libicu-dev icu-uc icu-i18n)
vorn_find_library(FMT libfmt-dev fmt)
vorn_find_library(BROTLIDEC libbrotli-dev libbrotlidec)
vorn_find_library(ZLIB zlib1g-dev zlib)
vorn_find_library(FREETYPE libfreetype-dev freetype2)
find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND)
  list(APPEND vorn_missing_packages nlohmann-json3-dev)
endif()
if(vorn_missing_packages)
  list(JOIN vorn_missing_packages " " vorn_missing_packages)
  message(FATAL_ERROR "Packages that the build needs are missing. On Debian 12 or 13 install them "
    "with:\n  apt-get install ${vorn_missing_packages}")
endif()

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
