// The process-wide registry of file formats and parsers, by lower-case file
// extension.
//
// A format (FormatDescriptor) says everything the viewer needs to route,
// read, page and credit a file; registering one also registers its parser
// for its extensions. A bare parser may be registered as well: a file with
// its extension and no format is read whole by it.
//
// The built-in formats register themselves from a static object in their own
// library (FormatRegistration below). A static library's object file that
// nothing refers to is dropped by the linker, so each engine keeps its
// registration in a separate CMake OBJECT library that the plugin (and any
// test that needs the built-ins) links directly; its objects are then always
// part of the link.
#pragma once

#include "core/FormatDescriptor.h"
#include "core/ITableParser.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bso::core {

class ParserRegistry {
public:
    static ParserRegistry& instance();

    // The extension is lower-cased (ASCII letters only); a later factory for
    // the same extension replaces the earlier one.
    void registerParser(const std::string& extension, ParserFactory factory);
    // Null when no factory is registered for the extension, in any case.
    std::unique_ptr<ITableParser> createParser(const std::string& extension) const;

    // Registers the format under each of its extensions, and its parser (if
    // any) for them; a later format for an extension replaces the earlier.
    void registerFormat(const FormatDescriptor& format);
    // The format registered for the extension, in any case; null when none.
    std::shared_ptr<const FormatDescriptor> format(const std::string& extension) const;
    // The format for the extension of a path (the text after its last dot
    // in the last path component); null when none.
    std::shared_ptr<const FormatDescriptor> formatForPath(const std::string& path) const;

    std::vector<std::string> extensions() const;
    // The format whose probe fits the start of a file best, a certain fit
    // before a plausible one and, between equals, the one registered first;
    // null when none fits. For files whose name does not tell.
    std::shared_ptr<const FormatDescriptor> formatForContent(std::string_view head, bool isWhole) const;

private:
    ParserRegistry() = default;

    mutable std::mutex mutex_;
    std::map<std::string, ParserFactory> factories_;
    std::map<std::string, std::shared_ptr<const FormatDescriptor>> formats_;
    // Every format once, in the order registered.
    std::vector<std::shared_ptr<const FormatDescriptor>> registered_;
};

// Registers one parser factory under several extensions during static
// initialisation.
struct ParserRegistration {
    ParserRegistration(std::initializer_list<const char*> extensions, const ParserFactory& factory);
};

// Registers a format during static initialisation.
struct FormatRegistration {
    explicit FormatRegistration(const FormatDescriptor& format);
};

} // namespace bso::core
