// The form lifecycle: created on first reference (hidden, loaded once), unloaded and destroyed,
// created afresh at the next reference.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "common/ui/Form.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/Widgets.h"

namespace {

using platform::headless::HeadlessDesktop;

// The counters live in the fixture, not in the form, so they keep counting across each destruction
// and re-creation of the form.
struct Counts {
  int constructed = 0;
  int loads = 0;
  int unloads = 0;
};

// The form type stored in the slot. The tests show the slot calling onLoad once per creation,
// onUnload on a successful unload, and queryUnload first, where false refuses the unload.
class CountingForm {
 public:
  CountingForm(platform::Desktop& desktop, Counts& counts, ui::FormSlot<CountingForm>& self)
      : window_(desktop.createWindow({.name = "Counting"})), counts_(counts), self_(self) {
    ++counts_.constructed;
    auto& close = window_->addButton({.name = "btnClose", .bounds = {0, 0, 375, 375}});
    // The handler unloads its own form and then writes to one of its members; that write works
    // because the window is destroyed only when the pending events run.
    close.onClick = [this] {
      self_.unload();
      state = -1;  // the form is still whole until this handler has returned
    };
  }
  void onLoad() {
    ++counts_.loads;
    // The hook lets a test use the slot again while the form is still loading.
    if (duringLoad) duringLoad(self_);
  }
  void onUnload() { ++counts_.unloads; }
  bool queryUnload() { return !refuse; }
  platform::Window& window() { return *window_; }

  int state = 0;
  bool refuse = false;
  // This is static, so one setting would reach every later test; the fixture destructor resets it.
  static inline std::function<void(ui::FormSlot<CountingForm>&)> duringLoad;

 private:
  std::unique_ptr<platform::Window> window_;
  Counts& counts_;
  ui::FormSlot<CountingForm>& self_;
};

class FormLifecycle : public ::testing::Test {
 protected:
  FormLifecycle()
      : desktop(platform::headless::makeHeadlessDesktop({.trace = &trace})),
        slot(desktop->loop(),
             [this] { return std::make_unique<CountingForm>(*desktop, counts, slot); }) {}
  ~FormLifecycle() override { CountingForm::duringLoad = nullptr; }

  // Finding the window by name returns nullptr once the desktop has destroyed it.
  platform::headless::HeadlessWindow* liveWindow() { return desktop->findWindow("Counting"); }

  std::ostringstream trace;
  std::unique_ptr<HeadlessDesktop> desktop;
  Counts counts;
  ui::FormSlot<CountingForm> slot;
};

TEST_F(FormLifecycle, FirstReferenceCreatesTheFormHiddenAndLoadsItOnce) {
  EXPECT_FALSE(slot.loaded());
  EXPECT_EQ(slot.ifLoaded(), nullptr);
  EXPECT_EQ(liveWindow(), nullptr);

  CountingForm& first = slot.get();
  CountingForm& again = *slot;
  slot->state = 7;

  EXPECT_EQ(&first, &again);
  EXPECT_EQ(first.state, 7);
  EXPECT_EQ(counts.constructed, 1);
  EXPECT_EQ(counts.loads, 1);
  ASSERT_NE(liveWindow(), nullptr);
  EXPECT_FALSE(liveWindow()->visible());
}

TEST_F(FormLifecycle, UnloadDestroysTheFormAndTheNextReferenceCreatesItAfresh) {
  slot->state = 7;
  slot->window().show();

  EXPECT_TRUE(slot.unload());
  EXPECT_EQ(counts.unloads, 1);
  EXPECT_FALSE(slot.loaded());
  // After unload the window is only hidden; it is destroyed when processPendingEvents runs.
  ASSERT_NE(liveWindow(), nullptr);  // destroyed once the current callback is over
  EXPECT_FALSE(liveWindow()->visible());
  desktop->processPendingEvents();
  EXPECT_EQ(liveWindow(), nullptr);
  EXPECT_NE(trace.str().find("\"event\":\"window.destroy\",\"window\":\"Counting\""),
            std::string::npos);

  // Referencing the slot again builds a new form with state 0 and loads it a second time.
  EXPECT_EQ(slot->state, 0);  // the earlier state is lost
  EXPECT_EQ(counts.constructed, 2);
  EXPECT_EQ(counts.loads, 2);
  EXPECT_FALSE(liveWindow()->visible());
}

TEST_F(FormLifecycle, UnloadingAFormThatDoesNotExistDoesNothing) {
  EXPECT_TRUE(slot.unload());
  EXPECT_EQ(counts.constructed, 0);
  EXPECT_EQ(counts.unloads, 0);
}

TEST_F(FormLifecycle, AReferenceDuringTheLoadGetsTheFormBeingLoaded) {
  CountingForm* seen = nullptr;
  CountingForm::duringLoad = [&](ui::FormSlot<CountingForm>& self) { seen = &self.get(); };
  CountingForm& form = slot.get();
  EXPECT_EQ(seen, &form);
  EXPECT_EQ(counts.constructed, 1);
  EXPECT_EQ(counts.loads, 1);
}

TEST_F(FormLifecycle, AFormMayUnloadItselfFromItsOwnHandler) {
  slot.get();
  auto* close = liveWindow()->control("btnClose");
  ASSERT_NE(close, nullptr);
  close->onClick();  // unloads, then touches the form it belongs to

  EXPECT_FALSE(slot.loaded());
  EXPECT_EQ(counts.unloads, 1);
  desktop->processPendingEvents();
  EXPECT_EQ(liveWindow(), nullptr);
  slot.get();
  EXPECT_EQ(counts.loads, 2);
}

TEST_F(FormLifecycle, AFormUnloadedDuringItsLoadIsGoneAfterwards) {
  CountingForm::duringLoad = [](ui::FormSlot<CountingForm>& self) { self.unload(); };
  CountingForm& form = slot.get();
  form.state = 3;  // still usable until the current callback returns
  EXPECT_FALSE(slot.loaded());
  desktop->processPendingEvents();
  EXPECT_EQ(liveWindow(), nullptr);
}

TEST_F(FormLifecycle, ARefusedUnloadKeepsTheForm) {
  slot->refuse = true;
  slot->state = 4;
  // queryUnload returns false, so unload fails, onUnload is not called and the form with its state
  // survives the pending events.
  EXPECT_FALSE(slot.unload());
  EXPECT_TRUE(slot.loaded());
  EXPECT_EQ(counts.unloads, 0);
  desktop->processPendingEvents();
  EXPECT_EQ(slot->state, 4);
  EXPECT_NE(liveWindow(), nullptr);
}

}  // namespace
