#pragma once
// Points XDG_CONFIG_HOME at a folder of the test's own, so the protection key is a fresh one
// and the user's real configuration is never touched.

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {

class TUserConfig {
 public:
  explicit TUserConfig(const std::string& AFolder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) FOld = old;
    Use(AFolder);
  }
  ~TUserConfig() {
    if (FOld) {
      setenv("XDG_CONFIG_HOME", FOld->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  TUserConfig(const TUserConfig&) = delete;
  TUserConfig& operator=(const TUserConfig&) = delete;
  // Another user's configuration, for as long as the test needs it.
  void Use(const std::string& AFolder) { setenv("XDG_CONFIG_HOME", AFolder.c_str(), 1); }

 private:
  std::optional<std::string> FOld;
};

}  // namespace qv::test
