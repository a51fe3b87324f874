# The clang this Debian release provides, as scripts/llvm-version names it:
# the version whose fuzzer and sanitizer runtimes scripts/install-deps
# installs (the unversioned clang may be absent or another version).
execute_process(
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/llvm-version"
  OUTPUT_VARIABLE plotvane_llvm
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_C_COMPILER "clang-${plotvane_llvm}")
set(CMAKE_CXX_COMPILER "clang++-${plotvane_llvm}")
