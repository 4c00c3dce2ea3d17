# Fails when an object file defines a weak symbol: an inline function or a
# template instantiation that other files may define too, of which the
# linker keeps any one copy. Code compiled for AVX2 must define none, or a
# processor without AVX2 could run an AVX2 copy of, say, a std::vector
# member.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P shares_no_inline_code.cmake
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only -C ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [uVvWw] [^\n]*" shared "${symbols}")
  if(shared)
    list(JOIN shared "\n" shared)
    message(FATAL_ERROR "${object} defines code other files may share:\n${shared}")
  endif()
endforeach()
