// The texts the plug-in introduces itself with and tells the person at the screen, shared by the entry
// points, the actions and the dialogs.
#pragma once

#include <string_view>

// The author credit, shown by nbInitPlugIn and in the dialogs' captions and credit labels.
inline constexpr std::u16string_view kAuthorCredit = u"jx_Json by the Quillet developers";
inline constexpr std::u16string_view kPlugInTitle = u"jx_Json";
inline constexpr std::u16string_view kPlugInDescription =
    u"This is Json object ,array,stringfy, Parser Plugin To Get Field Value Of Json Content";
// What a run operation tells the person at the screen when its text is empty or not JSON.
inline constexpr std::u16string_view kNotJsonMessage = u"not json";
// The engine library the plug-in imports; the host is told about it so that it ships it with publications.
inline constexpr const char* kEngineLibraryFile = "ondrix.dll";
