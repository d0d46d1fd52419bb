// Where two JSON trees differ, exactly: kinds, numbers to the last bit of the extended value, texts unit by
// unit, names and elements in order. Tests and fuzzers that hold two ways of reading one text to the same
// result use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/uQjJSON.h"

namespace test_support {

// Whether a text is held in the form its units call for: one byte per unit exactly when every unit is below
// U+0100. Two readers that agree could still both hold a text the wrong way.
inline bool HeldInItsForm(const TqjText& text) {
  bool wideUnit = false;
  for (std::size_t i = 0; i < text.size(); ++i) wideUnit = wideUnit || text[i] > 0xFF;
  return wideUnit == text.IsWide();
}

// Empty when `a` and `b` are the same tree (both null included); else the path of the first difference
// ("$", "$[2]", "$[0].value", ...) and what differs there.
inline std::string TreeDifference(const TqjJSONbase* a, const TqjJSONbase* b, const std::string& where = "$") {
  if (a == nullptr || b == nullptr) return a == b ? "" : where + ": one tree has no value";
  if (a->ValueClass() != b->ValueClass()) return where + ": kinds differ";
  switch (a->ValueClass()) {
    case TqjValueClass::Number: {
      const long double x = static_cast<const TqjJSONnumber*>(a)->GetExtended();
      const long double y = static_cast<const TqjJSONnumber*>(b)->GetExtended();
      // The significant bytes only: the extended type's padding holds nothing.
      constexpr std::size_t kBytes = sizeof(long double) >= 10 ? 10 : sizeof(long double);
      return std::memcmp(&x, &y, kBytes) == 0 ? "" : where + ": numbers differ";
    }
    case TqjValueClass::String: {
      const TqjText& x = static_cast<const TqjJSONstring*>(a)->GetText();
      const TqjText& y = static_cast<const TqjJSONstring*>(b)->GetText();
      if (!HeldInItsForm(x) || !HeldInItsForm(y)) return where + ": a string held in the wrong form";
      return x.ToUtf16() == y.ToUtf16() && x == y ? "" : where + ": strings differ";
    }
    case TqjValueClass::Boolean:
      return static_cast<const TqjJSONboolean*>(a)->GetBool() == static_cast<const TqjJSONboolean*>(b)->GetBool()
                 ? ""
                 : where + ": booleans differ";
    case TqjValueClass::Pair: {
      const auto* p = static_cast<const TqjJSONobjectmethod*>(a);
      const auto* q = static_cast<const TqjJSONobjectmethod*>(b);
      if (!HeldInItsForm(p->Name()) || !HeldInItsForm(q->Name())) return where + ": a name held in the wrong form";
      if (p->Name().ToUtf16() != q->Name().ToUtf16() || !(p->Name() == q->Name())) return where + ": names differ";
      return TreeDifference(p->ObjValue(), q->ObjValue(), where + ".value");
    }
    case TqjValueClass::List:
    case TqjValueClass::Object: {
      const std::int32_t n = a->GetCount();
      if (b->GetCount() != n) return where + ": counts differ";
      for (std::int32_t i = 0; i < n; ++i) {
        std::string found = TreeDifference(a->GetChild(i), b->GetChild(i), where + "[" + std::to_string(i) + "]");
        if (!found.empty()) return found;
      }
      return "";
    }
    case TqjValueClass::Null:
    case TqjValueClass::Base:
    case TqjValueClass::CustomList:
      return "";
  }
  return "";
}

}  // namespace test_support
