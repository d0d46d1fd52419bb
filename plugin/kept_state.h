// Everything the plug-in keeps from one action to the next, in one owner: the engine the programs run in,
// what jx_parsobj and jx_parse keep for their next calls, and the bound on all of it (plugin/kept_budget.h).
// The host runs actions on one thread, one at a time; so must every user of this state.
#pragma once

#include <memory>

#include "engine/v8.h"
#include "plugin/kept_budget.h"
#include "plugin/kept_document.h"
#include "plugin/kept_parse.h"

class TKeptState {
 public:
  TKeptState();
  TKeptState(const TKeptState&) = delete;
  TKeptState& operator=(const TKeptState&) = delete;

  // Null before the first start of an engine. Declared first, so it goes last: the kept parse holds values of it.
  std::unique_ptr<Tv8Engine> engine;

 private:
  // The two actions' kept texts, here so that each can share the other's.
  TKeptTextRef documentText_;
  TKeptTextRef parseText_;

 public:
  TKeptDocument document{documentText_, parseText_};
  TKeptParse parse{parseText_, documentText_};

  TKeptBudget& Budget() noexcept { return budget_; }

  // After every action: settles what is held within the bound and, when the action (jx_init included), a text
  // read and not kept, or the settling freed more than a little, gives the freed memory back to the system. `heldBefore` is what was held
  // when the action began.
  void EndAction(std::size_t heldBefore) noexcept;

 private:
  // The engine's heap: the kept parsed value and whatever an author's expressions stored there, which only a
  // new engine frees.
  class EngineHeap final : public TKeptHolding {
   public:
    explicit EngineHeap(const std::unique_ptr<Tv8Engine>& engine) noexcept : engine_(engine) {}
    std::size_t HeldBytes() const noexcept override { return engine_ ? engine_->HeapBytes() : 0; }
    std::size_t SpareBytes() const noexcept override { return engine_ ? engine_->HeapSpareBytes() : 0; }
    void ReleaseSpare() noexcept override {
      if (engine_) engine_->ReleaseHeapSpare();
    }

   private:
    const std::unique_ptr<Tv8Engine>& engine_;
  };
  // The block a host text is widened into, kept for the next action's text.
  class WidenedTextBlock final : public TKeptHolding {
   public:
    std::size_t HeldBytes() const noexcept override;
    std::size_t SpareBytes() const noexcept override { return HeldBytes(); }
    void ReleaseSpare() noexcept override;
  };

  EngineHeap engineHeap_{engine};
  WidenedTextBlock widenedText_;
  TKeptBudget budget_;
};

// The plug-in's one kept state, made at the first action.
TKeptState& Kept();
