// The Windows string calls the game makes under their own names. A null text
// reads as empty, as the Windows versions treat it.
#include "platform/platform.h"

char16_t* lstrcpyW(char16_t* destination, const char16_t* source) {
    if (destination == nullptr) return nullptr;
    size_t i = 0;
    if (source != nullptr) {
        for (; source[i] != 0; ++i) destination[i] = source[i];
    }
    destination[i] = 0;
    return destination;
}

int lstrcmpW(const char16_t* a, const char16_t* b) {
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

size_t lstrlenW(const char16_t* text) {
    size_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0) ++length;
    }
    return length;
}
