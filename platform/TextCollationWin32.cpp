// The collation on Windows. Debian has no ICU built for mingw-w64, and
// Windows 10 1903 and later carry one of their own (icu.dll): it is loaded
// at run time, and the four functions called are declared here by their
// documented C signatures. Where it is missing (older Windows, Wine) the
// system's own sort keys stand in: LCMapStringEx with LCMAP_SORTKEY over
// the invariant locale, with SORT_DIGITSASNUMBERS for the numbers in text.
//
// Either way the text is first converted to UTF-16 by MultiByteToWideChar,
// which reads each ill-formed UTF-8 sequence as U+FFFD.
#include "platform/TextCollation.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace bso::platform {

namespace {

// ICU's C API as icu.dll exports it (ucol.h): UErrorCode and the attribute
// enums are ints, UChar a 16-bit unit.
using IcuCollator = void;
using IcuOpen = IcuCollator* (*)(const char* locale, int* status);
using IcuSetAttribute = void (*)(IcuCollator* collator, int attribute, int value, int* status);
using IcuGetSortKey = int32_t (*)(const IcuCollator* collator, const wchar_t* text, int32_t length,
                                  uint8_t* key, int32_t capacity);
using IcuClose = void (*)(IcuCollator* collator);

// The values of UCOL_NUMERIC_COLLATION and UCOL_ON in ucol.h.
constexpr int kIcuNumericCollation = 7;
constexpr int kIcuOn = 17;
// ICU's status codes above zero are failures (U_FAILURE).
bool icuFailed(int status)
{
    return status > 0;
}

template <typename Function>
Function symbol(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

struct TextCollation::Impl {
    ~Impl()
    {
        if (collator)
            close(collator);
        if (module)
            FreeLibrary(module);
    }

    // Null when the system's sort keys stand in.
    HMODULE module = nullptr;
    IcuCollator* collator = nullptr;
    IcuGetSortKey getSortKey = nullptr;
    IcuClose close = nullptr;
    std::vector<wchar_t> utf16;
    // The two keys compare() makes, kept for their memory.
    std::string firstKey;
    std::string secondKey;

    // Loads icu.dll and opens the root collator with numbers in text;
    // false, with nothing kept, when any of it fails.
    bool loadIcu()
    {
        module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            return false;
        const auto open = symbol<IcuOpen>(module, "ucol_open");
        const auto setAttribute = symbol<IcuSetAttribute>(module, "ucol_setAttribute");
        getSortKey = symbol<IcuGetSortKey>(module, "ucol_getSortKey");
        close = symbol<IcuClose>(module, "ucol_close");
        int status = 0;
        if (open && setAttribute && getSortKey && close)
            collator = open("", &status);
        if (collator && !icuFailed(status))
            setAttribute(collator, kIcuNumericCollation, kIcuOn, &status);
        if (collator && !icuFailed(status))
            return true;
        if (collator)
            close(collator);
        collator = nullptr;
        FreeLibrary(module);
        module = nullptr;
        return false;
    }

    // The system's sort key of utf16[0..units).
    bool systemKey(int units, std::string& key) const
    {
        constexpr DWORD kFlags = LCMAP_SORTKEY | SORT_DIGITSASNUMBERS;
        // For LCMAP_SORTKEY the destination is counted in bytes.
        const int bytes = LCMapStringEx(LOCALE_NAME_INVARIANT, kFlags, utf16.data(), units, nullptr, 0, nullptr,
                                        nullptr, 0);
        if (bytes <= 0)
            return false;
        key.resize(static_cast<size_t>(bytes));
        const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, kFlags, utf16.data(), units,
                                          reinterpret_cast<LPWSTR>(key.data()), bytes, nullptr, nullptr, 0);
        if (written <= 0)
            return false;
        // The count includes the terminating zero, which is dropped.
        key.resize(static_cast<size_t>(written - 1));
        return true;
    }

    bool icuKey(int units, std::string& key) const
    {
        key.resize(key.capacity());
        int32_t length = getSortKey(collator, utf16.data(), units, reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
        if (length > static_cast<int32_t>(key.size())) {
            key.resize(static_cast<size_t>(length));
            length = getSortKey(collator, utf16.data(), units, reinterpret_cast<uint8_t*>(key.data()), length);
        }
        if (length <= 0)
            return false;
        key.resize(static_cast<size_t>(length - 1));
        return true;
    }
};

TextCollation::TextCollation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TextCollation::~TextCollation() = default;

core::Result<std::unique_ptr<TextCollation>> TextCollation::open()
{
    auto impl = std::make_unique<Impl>();
    if (!impl->loadIcu()) {
        // The system's keys need nothing opened; prove they work once.
        const wchar_t probe[] = L"a";
        impl->utf16.assign(probe, probe + 1);
        std::string key;
        if (!impl->systemKey(1, key))
            return core::Failure{core::FailureKind::Io,
                                 "Cannot open the text collation: error " + std::to_string(GetLastError())};
    }
    return std::unique_ptr<TextCollation>(new TextCollation(std::move(impl)));
}

TextCollation::Engine TextCollation::engine() const
{
    return impl_->collator ? Engine::Icu : Engine::SystemSortKeys;
}

bool TextCollation::engineKey(std::string_view utf8, std::string& key)
{
    const int bytes = static_cast<int>(utf8.size());
    // UTF-16 never takes more code units than UTF-8 takes bytes.
    if (impl_->utf16.size() < static_cast<size_t>(bytes))
        impl_->utf16.resize(static_cast<size_t>(bytes));
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, impl_->utf16.data(), bytes);
    if (units <= 0)
        return false;
    return impl_->collator ? impl_->icuKey(units, key) : impl_->systemKey(units, key);
}

int TextCollation::compare(std::string_view a, std::string_view b)
{
    // No strcoll of the system's ICU is declared here: the keys order the
    // same way, and the callers compare few texts.
    sortKey(a, impl_->firstKey);
    sortKey(b, impl_->secondKey);
    const int order = impl_->firstKey.compare(impl_->secondKey);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace bso::platform
