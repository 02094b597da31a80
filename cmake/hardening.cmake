# SPDX-License-Identifier: MIT
# Hardening, as Debian builds its packages (dpkg-buildflags with
# hardening=+all): fortified calls of the C library, a stack protector, no
# format strings that are not literals, position-independent programs and
# relocations made read-only at start-up (RELRO, BIND_NOW). Set for the
# whole directory before any target, so that every program and library
# takes it.
#
# Not in the sanitizer and fuzzer builds, which bring checks of their own
# and whose interceptors do not mix with _FORTIFY_SOURCE; fortified calls
# need the optimizer, so a Debug build has the rest without them.
#
# Sets navu_hardened. A program linked whole-static is made a static PIE
# (navu_link_statically), so that it is hardened as much as the others.

set(navu_hardened OFF)
if(NAVU_HARDEN AND NOT (NAVU_SANITIZE OR NAVU_TSAN OR NAVU_FUZZ))
  set(navu_hardened ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # A level given in CMAKE_CXX_FLAGS (a packager's, say) is kept.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  # Shared libraries (a test's preload library) are position-independent
  # by their own flag.
  set(navu_is_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  set(navu_is_shared "$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>")
  add_compile_options("$<$<NOT:${navu_is_shared}>:-fPIE>")
  add_link_options(-Wl,-z,relro -Wl,-z,now
                   "$<$<AND:${navu_is_executable},$<NOT:$<BOOL:$<TARGET_PROPERTY:NAVU_STATIC_PIE>>>>:-pie>")
endif()
