/*
 * Checks how parsers and formats are registered and then found by extension, by path or by the
 * first bytes of the content. The registry is a single instance for the whole test program and the
 * tests do not undo their registrations, so each test uses extensions of its own; reusing one
 * would replace another test's entry.
 */
#include "core/ParserRegistry.h"

#include <gtest/gtest.h>

using namespace bso::core;

namespace {

// Parses nothing; its name shows which factory made it, and so which registration won.
class NamedParser : public ITableParser {
public:
    explicit NamedParser(std::string name) : name_(std::move(name)) {}
    TableParseResult parse(const ParseInput&) override { return {}; }
    ParseInputKind input_kind() const override { return ParseInputKind::Bytes; }
    std::string format_name() const override { return name_; }
    std::string library_credit() const override { return {}; }

private:
    std::string name_;
};

ParserFactory named(const std::string& name)
{
    // The name is captured by value because the registry keeps the factory long after this call
    // has returned.
    return [name] { return std::make_unique<NamedParser>(name); };
}

// Registered at load time exactly like the built-in parsers are.
const ParserRegistration loadTimeRegistration({"zzload", "ZzLoad2"}, named("load"));

TEST(ParserRegistry, ExtensionsMatchWithoutRegardToCase)
{
    auto& registry = ParserRegistry::instance();
    registry.registerParser("TstX", named("first"));
    for (const char* ext : {"tstx", "TSTX", "TsTx"}) {
        auto parser = registry.createParser(ext);
        ASSERT_NE(parser, nullptr) << ext;
        EXPECT_EQ(parser->format_name(), "first");
    }
    EXPECT_EQ(registry.createParser("txt"), nullptr);
    EXPECT_EQ(registry.createParser(""), nullptr);
    // Only ASCII letters fold: a non-ASCII byte stays as it is.
    registry.registerParser("\xC3\x84x", named("umlaut"));
    // The last letter folds from X to x while the two bytes before it must match exactly. With C3
    // A4 in place of C3 84, the small form of the same letter in UTF-8, nothing is found.
    EXPECT_NE(registry.createParser("\xC3\x84X"), nullptr);
    EXPECT_EQ(registry.createParser("\xC3\xA4x"), nullptr);
}

TEST(ParserRegistry, LaterRegistrationReplacesEarlier)
{
    auto& registry = ParserRegistry::instance();
    registry.registerParser("tsty", named("old"));
    registry.registerParser("TSTY", named("new"));
    // Both spellings fold to one key, so the second registration takes the place of the first.
    EXPECT_EQ(registry.createParser("tsty")->format_name(), "new");
}

TEST(ParserRegistry, StaticRegistrationIsInPlaceBeforeMain)
{
    auto& registry = ParserRegistry::instance();
    // Nothing in this test registers the extension, so finding it shows that the static object
    // above did so before main.
    ASSERT_NE(registry.createParser("ZZLOAD"), nullptr);
    EXPECT_EQ(registry.createParser("zzload2")->format_name(), "load");
}

TEST(ParserRegistry, FormatsAreFoundByTheExtensionOfAPath)
{
    auto& registry = ParserRegistry::instance();
    FormatDescriptor format;
    format.displayName = "Test format";
    format.extensions = {"TfA", "tfb"};
    format.mode = ReadMode::DatabaseTables;
    format.parser = named("format parser");
    registry.registerFormat(format);

    struct Case {
        const char* path;
        bool found;
    };
    // Only what follows the last dot of the last path part counts, with either kind of slash: a
    // dot in a folder name, a name without a dot and "x.tfa.bak" all find nothing.
    for (const Case& c : {Case{"/data/x.tfa", true}, Case{"C:\\data\\X.TFB", true}, Case{"rel/name.v2.tfa", true},
                          Case{"/data.tfa/name", false}, Case{"/data/tfa", false}, Case{"/data/x.tfa.bak", false},
                          Case{"", false}}) {
        const auto found = registry.formatForPath(c.path);
        EXPECT_EQ(found != nullptr, c.found) << c.path;
        if (found) {
            EXPECT_EQ(found->displayName, "Test format") << c.path;
        }
    }
    // The format's parser serves its extensions like any registered parser.
    ASSERT_NE(registry.createParser("TFB"), nullptr);
    EXPECT_EQ(registry.createParser("tfb")->format_name(), "format parser");
}

TEST(ParserRegistry, ContentPicksTheSurestFitAndForgetsAReplacedFormat)
{
    auto& registry = ParserRegistry::instance();
    const auto probing = [&registry](const char* name, const char* extension, ContentFit fit) {
        FormatDescriptor format;
        format.displayName = name;
        format.extensions = {extension};
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. Any other content gets None, which keeps these formats from answering for
        // content that is not theirs.
        format.recognizes = [fit](std::string_view head, bool) {
            return head.rfind("tcontent", 0) == 0 ? fit : ContentFit::None;
        };
        registry.registerFormat(format);
    };
    // The certain format is registered between two plausible ones, so neither being first nor
    // being last can explain why it wins.
    probing("plausible", "tcp", ContentFit::Plausible);
    probing("certain", "tcc", ContentFit::Certain);
    probing("also plausible", "tcq", ContentFit::Plausible);
    ASSERT_NE(registry.formatForContent("tcontent here", true), nullptr);
    EXPECT_EQ(registry.formatForContent("tcontent here", true)->displayName, "certain");
    EXPECT_EQ(registry.formatForContent("other", true), nullptr);
    // A format that lost its only extension is no longer asked.
    probing("replacement", "tcc", ContentFit::None);
    // The replacement recognizes nothing, which leaves two equally plausible formats; the one
    // registered first is chosen.
    EXPECT_EQ(registry.formatForContent("tcontent here", true)->displayName, "plausible");
}

} // namespace
