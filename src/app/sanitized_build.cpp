// Built into the program only with -DTUSK_SANITIZE=ON: what the leak checker is not to
// report. Looking for a window system starts D-Bus, whose library keeps its
// connection data for the life of the process (freed by dbus_shutdown only, which the
// window library never calls); those blocks are the system's, not the program's.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libdbus-1.so\n";
}

// Said nothing of: the suppressed blocks are expected on every run with a window.
extern "C" const char* __lsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
  return "print_suppressions=0";
}
