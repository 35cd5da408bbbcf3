// Maps lower-case file extensions to parser factories. Process-wide.
//
// The built-in parsers register themselves from a static object in their own
// library (ParserRegistration below). A static library's object file that
// nothing refers to is dropped by the linker, so each parser library keeps its
// registration in a separate CMake OBJECT library that the plugin (and any
// test that needs the built-ins) links directly; its objects are then always
// part of the link.
#pragma once

#include "core/ITableParser.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bso::core {

using ParserFactory = std::function<std::unique_ptr<ITableParser>()>;

class ParserRegistry {
public:
    static ParserRegistry& instance();

    // The extension is lower-cased (ASCII letters only); a later factory for
    // the same extension replaces the earlier one.
    void registerParser(const std::string& extension, ParserFactory factory);
    // Null when no factory is registered for the extension, in any case.
    std::unique_ptr<ITableParser> createParser(const std::string& extension) const;
    // The built-ins are registered at library load; this only makes sure the
    // registry exists before the first viewer uses it.
    void registerBuiltinParsers();

    std::vector<std::string> extensions() const;

private:
    ParserRegistry() = default;

    mutable std::mutex mutex_;
    std::map<std::string, ParserFactory> factories_;
};

// Registers one factory under several extensions during static initialisation.
struct ParserRegistration {
    ParserRegistration(std::initializer_list<const char*> extensions, const ParserFactory& factory);
};

} // namespace bso::core
