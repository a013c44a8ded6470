// The shell, the process list and the transfer of the headless desktop: real programs, real files
// in a trash folder, real processes, a real download over loopback; each of them traced.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/VirtualLoop.h"

namespace {

namespace fs = std::filesystem;
using platform::StartRequest;

class HeadlessShellTest : public ::testing::Test {
 protected:
  // With realShell false, the shell only traces its calls: it moves no files and starts no
  // programs.
  void open(bool realShell = true) {
    desktop =
        platform::headless::makeHeadlessDesktop({.realShell = realShell,
                                                 .trashFolder = (services.temp / "Trash").string(),
                                                 .trace = &trace});
    desktop->attachServices(services.set->services());
  }

  // Waits (in real time) for a detached program to leave its mark.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  test_support::InstalledServices services;
  std::ostringstream trace;
  std::unique_ptr<platform::headless::HeadlessDesktop> desktop;
};

TEST_F(HeadlessShellTest, StartsProgramsForRealWaitingOrNot) {
  open();
  const fs::path marker = services.temp / "started.txt";
  // The shell waits for this program, so its exit code 3 is returned, and pwd writing the temp
  // folder shows that the working folder was used.
  const platform::StartResult waited =
      desktop->shell().startProgram({.program = "/bin/sh",
                                     .arguments = {"-c", "pwd > started.txt; exit 3"},
                                     .workingFolder = services.temp.path().string(),
                                     .show = platform::ShowMode::Hidden,
                                     .wait = true});
  EXPECT_TRUE(waited.started);
  EXPECT_EQ(waited.exitCode, 3);
  EXPECT_EQ(test_support::readBytes(marker), services.temp.path().string() + "\n");

  const fs::path detached = services.temp / "detached.txt";
  const platform::StartResult started = desktop->shell().startProgram(
      {.program = "/bin/sh", .arguments = {"-c", "echo hi > '" + detached.string() + "'"}});
  EXPECT_TRUE(started.started);
  // A detached start has no exit code. The marker file is 3 bytes long once echo has written "hi"
  // and a newline.
  EXPECT_FALSE(started.exitCode);
  EXPECT_TRUE(eventually([&] { return fs::exists(detached) && fs::file_size(detached) == 3; }));

  const platform::StartResult missing =
      desktop->shell().startProgram({.program = (services.temp / "no-such-program").string()});
  EXPECT_FALSE(missing.started);
  // The failed start is also recorded, so the three calls give three entries.
  EXPECT_EQ(desktop->startedPrograms().size(), 3u);
  EXPECT_NE(trace.str().find("\"event\":\"program.start\",\"program\":\"/bin/sh\",\"arguments\":"
                             "\"-c pwd > started.txt; exit 3\",\"folder\":\"" +
                             services.temp.path().string() +
                             "\",\"show\":\"hidden\",\"wait\":true,\"started\":true,"
                             "\"exitCode\":3}"),
            std::string::npos);
}

// Two files of the same name are stored as qlm.rar and qlm.rar.2 under files, each with a
// .trashinfo record under info. The space in the original path is written as %20. The failed call
// for a missing path is recorded too, which makes trashedFiles 3.
TEST_F(HeadlessShellTest, MovesFilesToTheTrashWithTheirRecord) {
  open();
  const fs::path folder = services.temp / "my folder";
  fs::create_directories(folder);
  test_support::writeBytes(folder / "qlm.rar", "archive");
  test_support::writeBytes(services.temp / "qlm.rar", "second");

  EXPECT_TRUE(desktop->shell().moveToTrash((folder / "qlm.rar").string()));
  EXPECT_TRUE(desktop->shell().moveToTrash((services.temp / "qlm.rar").string()));
  EXPECT_FALSE(desktop->shell().moveToTrash((services.temp / "absent").string()));

  EXPECT_FALSE(fs::exists(folder / "qlm.rar"));
  const fs::path trash = services.temp / "Trash";
  EXPECT_EQ(test_support::listFolder(trash / "files"),
            (std::vector<std::string>{"qlm.rar", "qlm.rar.2"}));
  EXPECT_EQ(test_support::readBytes(trash / "files" / "qlm.rar"), "archive");
  EXPECT_EQ(test_support::readBytes(trash / "files" / "qlm.rar.2"), "second");
  const std::string record = test_support::readBytes(trash / "info" / "qlm.rar.trashinfo");
  EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + services.temp.path().string() +
                                 "/my%20folder/qlm.rar\nDeletionDate="))
      << record;
  EXPECT_EQ(test_support::listFolder(trash / "info"),
            (std::vector<std::string>{"qlm.rar.2.trashinfo", "qlm.rar.trashinfo"}));
  EXPECT_EQ(desktop->trashedFiles().size(), 3u);
}

TEST_F(HeadlessShellTest, WithoutARealShellNothingIsTouchedButEverythingIsTraced) {
  // Both calls report success and are traced, yet the file stays in place and no Trash folder is
  // created.
  open(false);
  test_support::writeBytes(services.temp / "keep.txt", "x");
  EXPECT_TRUE(desktop->shell().moveToTrash((services.temp / "keep.txt").string()));
  EXPECT_TRUE(desktop->shell().startProgram({.program = "/nonexistent/rar"}).started);
  EXPECT_TRUE(fs::exists(services.temp / "keep.txt"));
  EXPECT_FALSE(fs::exists(services.temp / "Trash"));
  EXPECT_NE(trace.str().find("\"event\":\"file.trash\""), std::string::npos);
  EXPECT_NE(trace.str().find("\"program\":\"/nonexistent/rar\""), std::string::npos);
}

TEST_F(HeadlessShellTest, ListsAndTerminatesRealProcessesByTheirName) {
  open();
  // A program of a name nothing else on the machine has.
  const fs::path sleeper = services.temp / "qlmtestsleeper";
  fs::copy_file("/bin/sleep", sleeper);
  ASSERT_TRUE(
      desktop->shell().startProgram({.program = sleeper.string(), .arguments = {"30"}}).started);
  auto named = [&] {
    std::vector<std::int64_t> ids;
    const auto processes = desktop->processes().list();
    for (const auto& entry : processes.value())
      if (entry.imageName == "qlmtestsleeper") ids.push_back(entry.id);
    return ids;
  };
  ASSERT_TRUE(eventually([&] { return named().size() == 1; }));
  const std::int64_t id = named().front();
  EXPECT_TRUE(desktop->processes().terminate(id));
  EXPECT_TRUE(eventually([&] { return named().empty(); }));
  // No process is ended for id 0, so terminate reports false.
  EXPECT_FALSE(desktop->processes().terminate(0));
  EXPECT_NE(trace.str().find("\"event\":\"process.terminate\",\"id\":" + std::to_string(id) +
                             ",\"ended\":true"),
            std::string::npos);
}

// execute only queues the transfer, and the states arrive when pending events run. When the state
// equals kTransferResponseCompleted, the handler reads Content-Length and drains the 2500-byte
// body in pieces of at most 1024 bytes: 1024, 1024, then 452, until an empty chunk ends the loop.
// It runs pending events between the chunks without disturbing the transfer.
TEST_F(HeadlessShellTest, ATransferReportsItsStatesAndHandsOverTheBodyInChunks) {
  open();
  test_support::LoopbackServer server;
  server.server().Get("/qlm.rar", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(2500, 'R'), "application/octet-stream");
  });
  auto transfer = desktop->createTransfer();
  std::vector<int> states;
  std::vector<std::size_t> chunks;
  std::string length;
  transfer->onStateChanged = [&](int state) {
    states.push_back(state);
    if (state != platform::kTransferResponseCompleted) return;
    length = transfer->header("Content-Length");
    for (;;) {
      platform::Bytes chunk = transfer->getChunk(1024);
      if (chunk.empty()) break;
      chunks.push_back(chunk.size());
      desktop->processPendingEvents();
    }
  };
  EXPECT_TRUE(transfer->execute(server.url("/qlm.rar")));
  EXPECT_TRUE(states.empty());  // the transfer runs from the event loop
  desktop->processPendingEvents();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
  EXPECT_EQ(length, "2500");
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1024, 1024, 452}));
  EXPECT_EQ(transfer->responseCode(), 200);
  EXPECT_NE(trace.str().find("\"event\":\"http\",\"url\":\"" + server.url("/qlm.rar") +
                             "\",\"complete\":true,\"status\":200"),
            std::string::npos);
}

TEST_F(HeadlessShellTest, AFailedTransferEndsInTheErrorState) {
  open();
  int deadPort;
  {
    test_support::LoopbackServer gone;
    deadPort = gone.port();
  }
  auto transfer = desktop->createTransfer();
  std::vector<int> states;
  transfer->onStateChanged = [&](int state) { states.push_back(state); };
  // An empty URL is refused at once and adds no states. The transfer to the dead port is accepted,
  // and only fails once the events run, ending in state 11 with response info but no headers and
  // no body.
  EXPECT_FALSE(transfer->execute(""));
  EXPECT_TRUE(transfer->execute("http://127.0.0.1:" + std::to_string(deadPort) + "/qlm.rar"));
  desktop->processPendingEvents();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 11}));
  EXPECT_FALSE(transfer->responseInfo().empty());
  EXPECT_EQ(transfer->header("Content-Length"), "");
  EXPECT_TRUE(transfer->getChunk(1024).empty());
}

}  // namespace
