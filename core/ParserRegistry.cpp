#include "core/ParserRegistry.h"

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

} // namespace

ParserRegistry& ParserRegistry::instance()
{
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
        if (it == factories_.end() || !it->second)
            return nullptr;
        factory = it->second;
    }
    return factory();
}

void ParserRegistry::registerBuiltinParsers()
{
    // Nothing to do: the parser libraries registered themselves at load time.
}

std::vector<std::string> ParserRegistry::extensions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& entry : factories_)
        keys.push_back(entry.first);
    return keys;
}

ParserRegistration::ParserRegistration(std::initializer_list<const char*> extensions,
                                       const ParserFactory& factory)
{
    for (const char* extension : extensions)
        ParserRegistry::instance().registerParser(extension, factory);
}

} // namespace bso::core
