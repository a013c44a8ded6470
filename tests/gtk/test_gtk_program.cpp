// The program qlm on a screen: it loads its desktop module and opens the main window.
#include <gtest/gtest.h>

#include "GtkTestSupport.h"
#include "TestSupport.h"

namespace {

using gtk_test::shell;

TEST(GtkProgram, OpensItsMainWindowThroughTheDesktopModule) {
  test_support::TempFolder home;
  const std::string pidFile = (home / "qlm.pid").string();
  ASSERT_EQ(shell("'" QLM_PROGRAM "' --home '" + home.path().string() +
                  "' --site http://127.0.0.1:9/ 2>'" + (home / "err").string() + "' & echo $! >'" +
                  pidFile + "'"),
            0);
  const int found =
      shell("timeout 20 xdotool search --sync --onlyvisible --name '^Quillmere$' >/dev/null");
  EXPECT_EQ(found, 0) << test_support::readBytes(home / "err");
  // Still running: the window stays until the member quits from the menu.
  EXPECT_EQ(shell("kill $(cat '" + pidFile + "')"), 0);
}

}  // namespace
