# The project's warning set, on every target defined after this file is
# included (all of ours; imported packages are not touched). Suppressions live
# here and only here, each with its reason.
option(LUMAVANE_WERROR "Treat warnings in the project's own code as errors" OFF)

add_compile_options(
  -Wall -Wextra -Wpedantic
  # Handlers, callbacks and overrides take parameters their interface asks for and may not use.
  -Wno-unused-parameter
  # Designated initializers leave the members they do not name at their defaults on purpose.
  -Wno-missing-field-initializers
  # GCC 12 reports Asio's coroutine frame operator delete as mismatched with its operator new: a false positive.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)

if(LUMAVANE_WERROR)
  add_compile_options(-Werror)
endif()
