# Warnings and hardening for every target of the tree, included before any target is made.
#
# The hardening matches what Debian's default build flags give a package: stack protector,
# fortified libc calls, stack clash protection, control-flow protection, position-independent
# executables, read-only relocations resolved at start. The build id lets a crash report be
# matched with the symbols of the -dbgsym package.
include(CheckPIESupported)

option(ORVEL_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra)
if(ORVEL_WERROR)
  add_compile_options(-Werror)
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
# glibc only fortifies optimised code, and says so with a #warning at -O0, which -Werror would
# turn into an error: define it for the optimised configurations only.
add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")

add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:--build-id)

# Where the tree was built must not show in what it builds: the paths written into the debug
# information and into __FILE__ name the sources as seen from the source tree (and generated
# sources from the build tree), so that two builds of the same sources in different directories
# give the same bytes and so the same build id. The build tree's map comes last: GCC and Clang
# try the last one first, which matters when the build tree lies inside the source tree.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
