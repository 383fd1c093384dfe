// The UndefinedBehaviorSanitizer options of every program of an
// AddressSanitizer build (UBSAN_OPTIONS, when set, is read after them).
//
// The vptr check is built recoverable, as only a recoverable check can be
// suppressed, and it has one false alarm to suppress (see ubsan.supp);
// halt_on_error then stops the program at any report that is not
// suppressed, as the other checks, built unrecoverable, do.
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" MORVANE_UBSAN_SUPPRESSIONS;
}
