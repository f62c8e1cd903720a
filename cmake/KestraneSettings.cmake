# One interface target that every library and executable links, so the
# language level and the warning policy are set in one place.
add_library(kestrane_settings INTERFACE)
add_library(kestrane::settings ALIAS kestrane_settings)
target_compile_features(kestrane_settings INTERFACE cxx_std_20)
target_compile_options(kestrane_settings INTERFACE -Wall -Wextra -Werror
  -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow)
# QString's implicit conversions to char* hide encoding mistakes.
target_compile_definitions(kestrane_settings INTERFACE QT_NO_CAST_TO_ASCII)

set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOMOC ON)

set(KESTRANE_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(KESTRANE_SANITIZE)
  target_compile_options(kestrane_settings INTERFACE
    -fsanitize=${KESTRANE_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(kestrane_settings INTERFACE -fsanitize=${KESTRANE_SANITIZE})
endif()

# The distribution's hardening, as dpkg-buildflags gives it to Debian's own
# packages: stack protection, fortified libc calls (which need optimisation,
# and which the sanitizers replace), position-independent executables and a
# read-only relocation table bound at start.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
target_compile_options(kestrane_settings INTERFACE -fstack-protector-strong -fstack-clash-protection)
target_link_options(kestrane_settings INTERFACE -Wl,-z,relro,-z,now)
if(NOT KESTRANE_SANITIZE AND NOT KESTRANE_FUZZ)
  target_compile_options(kestrane_settings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
endif()
