/*
 * Keeps the table from file extension to parser and format, and picks a format by extension, path
 * or content. Registration fills three collections under one mutex: factories_, formats_ and, for
 * content probes, registered_. Keys are lower-cased on the way in and on lookup, so both sides
 * must go through asciiLower. Parser factories and probes are called only after the lock is
 * released.
 */
#include "core/ParserRegistry.h"

#include <algorithm>

namespace bso::core {

namespace {

std::string asciiLower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The text after the last dot of the last path component; empty when the
// name has no dot.
std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot in a directory name does not count: in "v1.2/readme" the dot is at 2 and the name
    // starts at 5, so the result is empty.
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return path.substr(dot + 1);
}

} // namespace

ParserRegistry& ParserRegistry::instance()
{
    // Built on first use, so registration objects in other source files can call this during
    // static initialisation, whatever order they run in.
    static ParserRegistry registry;
    return registry;
}

void ParserRegistry::registerParser(const std::string& extension, ParserFactory factory)
{
    std::lock_guard<std::mutex> lock(mutex_);
    factories_[asciiLower(extension)] = std::move(factory);
}

std::unique_ptr<ITableParser> ParserRegistry::createParser(const std::string& extension) const
{
    ParserFactory factory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = factories_.find(asciiLower(extension));
        // An empty factory counts as none, as calling an empty std::function would throw.
        if (it == factories_.end() || !it->second)
            return nullptr;
        // Copied so that it can run without the lock: a slow factory holds nobody up, and one that
        // calls the registry does not deadlock.
        factory = it->second;
    }
    return factory();
}

void ParserRegistry::registerFormat(const FormatDescriptor& format)
{
    auto shared = std::make_shared<const FormatDescriptor>(format);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& extension : format.extensions) {
        const std::string key = asciiLower(extension);
        formats_[key] = shared;
        // A format without a parser leaves a factory registered earlier for the extension in
        // place.
        if (format.parser)
            factories_[key] = format.parser;
    }
    // A format that lost every extension to this one is no longer probed.
    std::erase_if(registered_, [this](const auto& earlier) {
        // Runs after formats_ has its new entries, so a format that still owns one extension
        // stays. Pointers are compared, not contents.
        return std::none_of(formats_.begin(), formats_.end(),
                            [&earlier](const auto& entry) { return entry.second == earlier; });
    });
    registered_.push_back(shared);
}

std::shared_ptr<const FormatDescriptor> ParserRegistry::format(const std::string& extension) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = formats_.find(asciiLower(extension));
    return it == formats_.end() ? nullptr : it->second;
}

std::shared_ptr<const FormatDescriptor> ParserRegistry::formatForPath(const std::string& path) const
{
    const std::string extension = extensionOf(path);
    return extension.empty() ? nullptr : format(extension);
}

std::vector<std::string> ParserRegistry::extensions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& entry : factories_)
        keys.push_back(entry.first);
    return keys;
}

std::shared_ptr<const FormatDescriptor> ParserRegistry::formatForContent(std::string_view head, bool isWhole) const
{
    std::vector<std::shared_ptr<const FormatDescriptor>> formats;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        formats = registered_;
    }
    // The probes run outside the lock: they may take a while over the head.
    std::shared_ptr<const FormatDescriptor> best;
    ContentFit bestFit = ContentFit::None;
    for (const auto& format : formats) {
        if (!format->recognizes)
            continue;
        const ContentFit fit = format->recognizes(head, isWhole);
        // Strictly greater, so the earlier registered of two equal fits wins, and a fit of None is
        // never chosen.
        if (fit > bestFit) {
            best = format;
            bestFit = fit;
        }
    }
    return best;
}

ParserRegistration::ParserRegistration(std::initializer_list<const char*> extensions,
                                       const ParserFactory& factory)
{
    for (const char* extension : extensions)
        ParserRegistry::instance().registerParser(extension, factory);
}

FormatRegistration::FormatRegistration(const FormatDescriptor& format)
{
    ParserRegistry::instance().registerFormat(format);
}

} // namespace bso::core
