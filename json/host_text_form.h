// How a host text in the running ANSI code page is read into a tree: from its own bytes or widened to UTF-16.
// Every reader of host texts asks here (the library's entry for host texts, and through it the plug-in's kept
// document), so that a text read again, or compared with one read before, is always read the same way.
#pragma once

#include <string_view>

enum class THostTextForm {
  // The bytes themselves, strings decoded as UTF-8: what widening and narrowing back give under a single-byte
  // code page, and what a UTF-8 text means under any other.
  Bytes,
  // Widened with the code page first: a multi-byte code page's own text (Shift-JIS, GBK...), which is no UTF-8.
  Widened,
};

// Under a code page whose bytes stand for their widened units (platform::AnsiBytesRoundTrip: 1252, 1251 and
// the other single-byte pages) Bytes at once, without looking at the text. Under any other page (932, 936,
// 949, 950, 65001) Bytes when the text is well-formed UTF-8, else Widened: there a lead byte would take the
// byte after it (a quote, a bracket) into one character, and a pair that is no character would be lost, before
// any decoding saw the bytes. Finding out costs one pass over the bytes, stopping at the first fault.
THostTextForm HostTextForm(std::string_view ansi);
