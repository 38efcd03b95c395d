// UTF-16 <-> UTF-8 for everything the platform hands to Linux: paths, the
// error log. Internal to platform/.
#pragma once

#include <string>

// False (and out unspecified) when the text holds a lone surrogate, which no
// file name on disk can spell.
bool wideToUtf8(const char16_t* text, std::string& out);
// Bytes that are not UTF-8 become U+FFFD, so a name on disk is always shown.
std::u16string utf8ToWide(const std::string& text);
// For what is shown or told (a caption, a line on standard error): an
// unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(const char16_t* text);
