# quoted_includes(<file> <var>): what the file's #include "..." lines name, in order.
# For the include checks, which run as cmake -P scripts.
function(quoted_includes file var)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  set(targets "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" target "${line}")
    list(APPEND targets ${target})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()
