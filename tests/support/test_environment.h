#pragma once
// Test helpers for the environment a test runs in: an environment variable set for a
// scope, and a virtual X server on a display of its own.

#include <sys/types.h>

#include <string>

namespace tusk::testing {

// Sets an environment variable for the life of the object, then puts back what was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A virtual X server (Xvfb) for the life of the object. It picks a free display itself;
// Display() is empty when it did not start.
class VirtualServer {
 public:
  VirtualServer();
  ~VirtualServer();
  VirtualServer(const VirtualServer&) = delete;
  VirtualServer& operator=(const VirtualServer&) = delete;
  const std::string& Display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

}  // namespace tusk::testing
