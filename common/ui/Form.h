// The form lifecycle every window of both programs follows: a form comes into being on its first
// reference (its window created hidden, its load handler run once); unloading it runs its unload
// handler and destroys it, losing all its state; the next reference creates it afresh.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/EventLoop.h"
#include "platform/Window.h"

namespace ui {

// What a form class offers the lifecycle. `onLoad()` is required; `onUnload()` (runs before the
// form is destroyed), `bool queryUnload()` (false refuses the unload) and `platform::Window&
// window()` (hidden at unload) are used when the form has them. The requirement is checked where
// the slot is used, not where it is named, so that a form may name its own slot type.
template <class F>
class FormSlot {
 public:
  using Factory = std::function<std::unique_ptr<F>()>;

  // The factory builds the form: its window and controls, hidden, with their callbacks set.
  FormSlot(platform::EventLoop& loop, Factory factory)
      : loop_(loop), factory_(std::move(factory)) {}
  FormSlot(const FormSlot&) = delete;
  FormSlot& operator=(const FormSlot&) = delete;

  // The program ends: a loaded form goes without its unload handler.
  ~FormSlot() = default;

  // The form, created and loaded when it does not exist. References made while the form loads get
  // the same form. A form unloaded during its own load stays usable until the current callback
  // returns.
  F& get() {
    static_assert(
        requires(F & f) { f.onLoad(); }, "a form has an onLoad() handler");
    if (form_) return *form_;
    form_ = factory_();
    F* form = form_.get();
    form->onLoad();
    return *form;
  }
  F& operator*() { return get(); }
  F* operator->() { return &get(); }

  // The form if it exists; never creates it.
  F* ifLoaded() { return form_.get(); }
  bool loaded() const { return form_ != nullptr; }

  // Unloads the form: asks it (queryUnload), runs its unload handler, hides its window and destroys
  // it once the current callback has returned, so that a form may unload itself from its own
  // handlers. Returns false when the form refused; true otherwise (also when it was not loaded).
  bool unload() {
    if (!form_ || unloading_) return true;
    if constexpr (requires(F & f) { f.queryUnload(); }) {
      if (!form_->queryUnload()) return false;
    }
    unloading_ = true;
    if constexpr (requires(F & f) { f.onUnload(); }) form_->onUnload();
    unloading_ = false;
    if constexpr (requires(F & f) { f.window().hide(); }) form_->window().hide();
    std::shared_ptr<F> departing(std::move(form_));
    loop_.post([departing]() mutable { departing.reset(); });
    return true;
  }

 private:
  platform::EventLoop& loop_;
  Factory factory_;
  std::unique_ptr<F> form_;
  bool unloading_ = false;
};

}  // namespace ui
