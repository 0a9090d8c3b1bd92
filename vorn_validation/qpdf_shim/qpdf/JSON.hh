// Every clang build of the library puts this folder before the system headers
// (vorn_validation/CMakeLists.txt): the sanitizer build that also links the fuzz targets, the
// ThreadSanitizer build, and any other build with clang. clang instantiates the constexpr
// destructor of std::vector<JSON> inside qpdf 11's JSON.hh while JSON is still incomplete, and so
// refuses every translation unit that includes qpdf in C++23 mode (g++ accepts it). The reader
// adapter never uses JSON: this stand-in, found before the system header, declares the class
// without defining it, which is all the other qpdf headers need (they only name JSON in function
// declarations).
#ifndef JSON_HH
#define JSON_HH

#include <qpdf/DLL.h>
#include <qpdf/Types.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class JSON;

#endif
