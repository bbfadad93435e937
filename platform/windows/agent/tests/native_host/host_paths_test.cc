/*
 * Checks is_absolute_path under both the Windows and the POSIX path syntax. Under Windows rules a
 * path is absolute only when it starts with a drive letter and a separator, or with two
 * backslashes and a name. Drive-relative paths, root-relative paths and POSIX paths are not
 * absolute there. Under POSIX rules only a leading '/' makes a path absolute.
 */
#include "native_host/host_paths.h"

#include <gtest/gtest.h>

namespace tandomar::native_host {
namespace {

using os::PathSyntax;

TEST(HostPathsTest, OnlyAPathFromARootIsAbsolute) {
  struct Case {
    PathSyntax syntax;
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {PathSyntax::Windows, R"(C:\Users\ann\AppData\Local)", true},
      {PathSyntax::Windows, "c:/Users", true},
      {PathSyntax::Windows, R"(\\server\share\Local)", true},
      {PathSyntax::Windows, R"(\\?\C:\Users)", true},
      {PathSyntax::Windows, "", false},
      {PathSyntax::Windows, "AppData\\Local", false},
      {PathSyntax::Windows, "C:", false},
      {PathSyntax::Windows, "C:AppData", false},
      {PathSyntax::Windows, R"(\Users)", false},
      {PathSyntax::Windows, R"(\\\server)", false},
      {PathSyntax::Windows, "/home/ann", false},
      {PathSyntax::Windows, "1:\\Users", false},
      {PathSyntax::Posix, "/home/ann/.local", true},
      {PathSyntax::Posix, "", false},
      {PathSyntax::Posix, "home/ann", false},
      {PathSyntax::Posix, "./home", false},
      {PathSyntax::Posix, R"(C:\Users)", false},
  };
  // The path is the trace label, so a failing case shows exactly which text was misjudged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_absolute_path(c.syntax, c.path), c.absolute);
  }
}

}  // namespace
}  // namespace tandomar::native_host
