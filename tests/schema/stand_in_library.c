/* A shared library of a system library's name that has none of its
   functions: what the reader finds when that library is broken. */
int kelvara_stand_in_library;
