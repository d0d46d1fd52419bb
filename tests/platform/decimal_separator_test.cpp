#include "platform/decimal_separator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

TEST(DecimalSeparator, TestHookSetsIt) {
  const char16_t original = platform::DecimalSeparator();
  platform::SetDecimalSeparatorForTesting(u',');
  EXPECT_EQ(platform::DecimalSeparator(), u',');
  platform::SetDecimalSeparatorForTesting(original);
  EXPECT_EQ(platform::DecimalSeparator(), original);
}

TEST(DecimalSeparator, ReadingLeavesTheProcessLocaleAlone) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char16_t sep = platform::ReadSystemDecimalSeparator();
  EXPECT_TRUE(sep == u'.' || sep == u',' || sep > 0x7F) << int(sep);
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}

#ifndef _WIN32
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

bool LocaleAvailable(const char* name) {
  locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (probe == static_cast<locale_t>(nullptr)) return false;
  freelocale(probe);
  return true;
}

// Follows LC_NUMERIC as the environment names it. A German locale is compiled into a private folder when
// the machine has none installed; the test is skipped where even that cannot be done.
TEST(DecimalSeparator, FollowsTheEnvironmentLocale) {
  const auto dir = std::filesystem::temp_directory_path() / ("quillet-locale-" + std::to_string(getpid()));
  std::unique_ptr<ScopedEnv> locpath;
#ifdef __SANITIZE_ADDRESS__
  // glibc's newlocale never frees its copy of LOCPATH; that is not ours to report.
  __lsan::ScopedDisabler glibcLeaksLocpath;
#endif
  if (!LocaleAvailable("de_DE.UTF-8")) {
    std::filesystem::create_directories(dir);
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(cmd.c_str());
    locpath = std::make_unique<ScopedEnv>("LOCPATH", dir.string());
  }
  const bool available = LocaleAvailable("de_DE.UTF-8");
  if (available) {
    ScopedEnv lcAll("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(platform::ReadSystemDecimalSeparator(), u',');
  }
  locpath.reset();
  {
    ScopedEnv lcAll("LC_ALL", "C");
    EXPECT_EQ(platform::ReadSystemDecimalSeparator(), u'.');
  }
  {
    ScopedEnv lcAll("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(platform::ReadSystemDecimalSeparator(), u'.') << "an unknown locale reads as the default";
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!available) GTEST_SKIP() << "no locale with a decimal comma could be had";
}
#endif

}  // namespace
