// printf-style formatting of wide text, the one formatter behind wsprintfW
// and renderText. Only what the game's texts use is understood; anything else
// is copied as it stands, so a stray % can never read an argument it lacks.
#include "platform/platform.h"

#include <cstdint>

namespace {

// Appends to a buffer that always keeps room for its terminator; characters
// past the capacity are dropped, never written.
struct WideSink {
    char16_t* buffer;
    size_t capacity;
    size_t length = 0;

    void put(char16_t c) {
        if (length + 1 < capacity) buffer[length++] = c;
    }
    void put(const char16_t* begin, const char16_t* end) {
        for (const char16_t* p = begin; p < end; ++p) put(*p);
    }
};

void putNumber(WideSink& sink, int32_t value, int width) {
    char16_t digits[12];
    int count = 0;
    int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    do {
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[count++] = u'-';
    for (int pad = width - count; pad > 0; --pad) sink.put(u' ');
    while (count > 0) sink.put(digits[--count]);
}

}  // namespace

int formatWide(char16_t* buffer, size_t capacity, const char16_t* format,
               std::initializer_list<FormatArg> args) {
    if (buffer == nullptr || capacity == 0) return 0;
    WideSink sink{buffer, capacity};
    const FormatArg* next = args.begin();
    const char16_t* p = format != nullptr ? format : u"";
    while (*p != 0) {
        if (*p != u'%') {
            sink.put(*p++);
            continue;
        }
        const char16_t* directive = p++;
        if (*p == u'%') {
            sink.put(u'%');
            ++p;
            continue;
        }
        int width = 0;
        while (*p >= u'0' && *p <= u'9') {
            if (width < 1000) width = width * 10 + (*p - u'0');
            ++p;
        }
        char16_t kind = *p;
        if (kind != u'd' && kind != u's') {
            sink.put(directive, p);
            continue;
        }
        ++p;
        // An argument of the wrong kind (or none left) is not guessed at:
        // the directive shows as written, and the argument is used up.
        if (next == args.end()) {
            sink.put(directive, p);
            continue;
        }
        const FormatArg& arg = *next++;
        if (kind == u'd' && arg.kind == FormatArg::Int) {
            putNumber(sink, arg.number, width);
        } else if (kind == u's' && arg.kind == FormatArg::Text) {
            const char16_t* text = arg.text != nullptr ? arg.text : u"";
            const char16_t* end = text;
            while (*end != 0) ++end;
            for (long pad = width - (end - text); pad > 0; --pad) sink.put(u' ');
            sink.put(text, end);
        } else {
            sink.put(directive, p);
        }
    }
    buffer[sink.length] = 0;
    return int(sink.length);
}
