# Project-wide warning set; applied per target with lumavane_warnings(<target>).
function(lumavane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()
