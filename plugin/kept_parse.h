// jx_parse's parsed text, kept for the next jx_parse of the same text: authors read element after element of
// one large text, and parsing it again for each would cost as much as the first time.
//
// When reuse is exact. A jx_parse runs `obj.<field>[<index>]` on JSON.parse(text), and the field and index are
// expressions the author writes, which may reach the parsed value and change it (`a.pop()`), or change the
// engine so that later actions behave otherwise: redefine JSON.parse (which the next parse would call, with
// whatever effects it has), or define a getter on Object.prototype that writes when it is read. Such effects
// outlive the expression, so it is not enough to drop the kept value when one runs and keep again after it.
// The rule: a value is kept and reused only while every expression that has run in this engine since it
// started was plain, and a plain expression only reads:
//   - the field is ASCII identifiers ([A-Za-z_$][A-Za-z0-9_$]*) joined by single dots, nothing else;
//   - the index is decimal digits, or a string in single or double quotes that holds no backslash, no quote
//     of its own kind and no line break.
// So `obj.a.b[0]` and `obj.a['k']` are property reads and nothing more: no call, no assignment, no operator.
// While only such expressions have run, nothing in the engine was ever defined or changed by an author: every
// property read meets only data properties and the built-ins' own accessors, which change nothing, and
// turning the element into text calls only the built-ins' toString and valueOf. The parsed value is then
// exactly as JSON.parse left it, and reading it again gives what parsing the text again would give.
// jx_stringfy's program, fixed and free of author text, calls the built-in JSON.stringify on a string, which
// runs no script (a string has no toJSON to call, and no author code could have redefined anything).
// The first expression that is not plain ends keeping for the rest of this engine's life (it and everything
// after it run as the full program, parsing every time); a new engine (jx_init) starts over. The kept value
// also goes when a run is stopped for its time or memory runs out, with its engine, and when the bound on what
// the plug-in keeps calls for it (plugin/kept_budget.h).
//
// A plain read longer than kMaxKeptReadUnits runs as the full program, parsing the text again; the kept value
// stays, as such a read changes nothing either. The two programs hold different constants (names and
// literals), and a member chain of some 65,000 names can fit the engine's limit of constants per function in
// the kept read and exceed it in the full program, which then compiles to no result at all. Up to this length
// an expression holds at most about 2,000 names, far below every limit of the engine's compiler, so the two
// programs compile alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/byte_forms.h"
#include "engine/v8.h"
#include "plugin/kept_budget.h"
#include "plugin/kept_text.h"

// Whether `obj.<field>[<index>]` is a plain read, as above.
bool IsPlainMemberRead(std::u16string_view field, std::u16string_view index);

// The longest field and index, together, that the kept value answers (in UTF-16 units).
constexpr std::size_t kMaxKeptReadUnits = 4096;

// Whether a plain read is answered from the kept value or by the full program, as above.
inline bool FitsKeptRead(std::u16string_view field, std::u16string_view index) noexcept {
  return field.size() <= kMaxKeptReadUnits && index.size() <= kMaxKeptReadUnits - field.size();
}

class TKeptParse final : public TKeptHolding {
 public:
  // `text` is where its text is held, `shareable` jx_parsobj's, which it shares when both keep the same text;
  // both outlive this.
  TKeptParse(TKeptTextRef& text, const TKeptTextRef& shareable) noexcept : FText(text), FShareable(shareable) {}
  ~TKeptParse() = default;

  // A new engine: nothing kept, and no expression has run yet.
  void Restart() noexcept;
  // An expression that is not plain is about to run: nothing is kept in this engine from now on.
  void StopKeeping() noexcept;
  bool Keeping() const noexcept { return FKeeping; }

  // For the bound: the kept text's block, unless jx_parsobj's kept document holds the same one (the parsed
  // value is the engine's heap, counted with it).
  std::size_t HeldBytes() const noexcept override;
  std::size_t SpareBytes() const noexcept override;
  void ReleaseSpare() noexcept override;
  bool Holds() const noexcept override { return static_cast<bool>(FValue); }
  // Keeps nothing from now until the next parse.
  void Drop() noexcept override;

  // The kept text: the host's text as it came, a leading byte-order mark included, so that jx_parsobj's kept
  // document, which keeps it so, can share it.
  const TKeptTextRef& Text() const noexcept { return FText; }
  // String(JSON.parse(text).<field>[<index>]) for a plain field and index, as the full program gives it, the
  // text being the zero-terminated host text read through `forms` after its byte-order mark, if any; parses
  // only when the text or the code page differ from the last one's. Throws as Tv8Engine's runs do, keeping
  // nothing then.
  std::u16string Read(Tv8Engine& engine, TKeptBudget& budget, const char* hostText, const TByteForms& forms,
                      std::u16string_view field, std::u16string_view index);

 private:
  TKeptTextRef& FText;  // the text parsed, unless keeping it would pass the bound or its copy found no memory
  const TKeptTextRef& FShareable;
  bool FKeeping = true;
  TByteForms FForms{};
  Iv8ObjectPtr FValue;  // a list whose one element is JSON.parse(FText without its mark)
};

// Tests compare the paths: `oneConversion` false widens the host's text to UTF-16 first as before, `reuse`
// false parses every time. Both are on in the product.
void SetEngineTextPathsForTesting(bool oneConversion, bool reuse) noexcept;
bool OneConversionEnabled() noexcept;
bool ReuseEnabled() noexcept;
