// The XML reader: what a level file gives the delegate, and what a hostile or
// broken file gets (a refusal with a reason, never a crash or a blow-up).
#include "engine/xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "leaf_test_support.h"

namespace {

using engine::SAXParser;
using leaf_test::LogCapture;
using leaf_test::TempFolder;
using leaf_test::testDataPath;
using leaf_test::writeBytes;

// Writes every callback down as one line.
class RecordingDelegate : public engine::SAXDelegator {
  public:
    // Attributes are appended in the order the parser hands them over, so the recorded line also
    // pins that order: a wall reads "start wall x=10 y=20 type=2".
    void startElement(const std::string& name, const engine::XmlAttributes& attributes) override {
        std::string line = "start " + name;
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
    }
    void endElement(const std::string& name) override { events.push_back("end " + name); }
    void textHandler(const std::string& text) override {
        events.push_back("text " + text);
        textBytes += text.size();
    }

    std::vector<std::string> events;
    // Sum of text bytes over the delegate's whole life. Clearing events does not reset it, so a
    // test that parses several files checks the total of them all.
    std::size_t textBytes = 0;
};

// Each test gets a fresh parser, already set to UTF-8 and reporting to m_delegate, so a test body
// can parse at once. The log is captured from construction on, which means a test counting
// problems over several parses has to clear it in between or expect the sum.
class XmlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_parser.init("UTF-8"));
        m_parser.setDelegator(&m_delegate);
    }

    SAXParser m_parser;
    RecordingDelegate m_delegate;
    LogCapture m_logs;
};

TEST_F(XmlTest, AWellFormedFileGivesElementsAttributesInOrderAndText) {
    ASSERT_TRUE(m_parser.parse(testDataPath("xml/level.xml"))) << m_parser.lastError();
    // White space between elements is text too, so the indentation and line breaks have events of
    // their own. The wall has no content, so its end follows its start directly.
    const std::vector<std::string> expected = {
        "start level name=Tiny number=3",
        "text \n  ",
        "start wall x=10 y=20 type=2",
        "end wall",
        "text \n  ",
        "start note",
        "text Mind the gap & jump",
        "end note",
        "text \n  ",
        "start note",
        "text <raw> text",
        "end note",
        "text \n  ",
        "start title",
        "text \u00dcben",
        "end title",
        "text \n",
        "end level",
    };
    EXPECT_EQ(m_delegate.events, expected);
    EXPECT_EQ(m_parser.lastError(), "");
    EXPECT_TRUE(m_logs.problems().empty());
}

// The text is 200000 + 1 + 200000 characters with an entity in the middle, two reasons for it to
// reach the parser in parts. It has to be joined before the delegate sees it: exactly three events
// (start, text, end), where passing on the pieces would give more.
TEST_F(XmlTest, TextSplitAcrossReadChunksArrivesInOnePiece) {
    TempFolder folder;
    const std::string text(200000, 'x');
    writeBytes(folder / "long.xml", "<a>" + text + "&amp;" + text + "</a>");
    ASSERT_TRUE(m_parser.parse(folder / "long.xml")) << m_parser.lastError();
    ASSERT_EQ(m_delegate.events.size(), 3u);
    EXPECT_EQ(m_delegate.events[1], "text " + text + "&" + text);
}

TEST_F(XmlTest, BrokenDocumentsAreRefusedWithOneLineNamingTheFileLineAndReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", "", "no element found"},
        {"unclosed", "<level>\n<wall>", "no element found"},
        {"mismatched", "<level>\n  <wall>\n  </level>", "line 3: mismatched tag"},
        {"bad attribute", "<level x=1/>", "line 1: not well-formed"},
        {"two roots", "<a/>\n<b/>", "line 2: junk after document element"},
        {"plain text", "hello", "syntax error"},
        {"invalid UTF-8", "<a>\xff\xfe</a>", "not well-formed"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
         "encoding \"ISO-8859-1\""},
        {"internal DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "DOCTYPE \"a\" is not allowed"},
        {"undefined entity", "<a>&nope;</a>", "undefined entity"},
    };
    // One parser runs through all the cases, so a refusal must not spoil the next parse or leave
    // its old reason behind.
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.name);
        // Without this the lines of earlier cases would add up and the check for exactly one
        // problem would fail from the second case on.
        m_logs.clear();
        EXPECT_FALSE(m_parser.parseText(broken.text, std::string("case-") + broken.name));
        EXPECT_NE(m_parser.lastError().find(broken.reason), std::string::npos) << m_parser.lastError();
        ASSERT_EQ(m_logs.problems().size(), 1u);
        const std::string line = m_logs.problems()[0];
        EXPECT_NE(line.find(std::string("case-") + broken.name), std::string::npos) << line;
        EXPECT_NE(line.find(m_parser.lastError()), std::string::npos) << line;
    }
}

// Callbacks made before the fault are not taken back: the delegate has already seen "start level"
// when parse() returns false. Whoever builds objects from the callbacks must therefore cope with a
// document that stops halfway.
TEST_F(XmlTest, AMalformedFileStopsAtTheFaultAfterWhatCameBefore) {
    EXPECT_FALSE(m_parser.parse(testDataPath("xml/malformed.xml")));
    EXPECT_EQ(m_parser.lastError(), "line 3: mismatched tag");
    ASSERT_GE(m_delegate.events.size(), 2u);
    EXPECT_EQ(m_delegate.events[0], "start level");
    ASSERT_EQ(m_logs.problems().size(), 1u);
    EXPECT_NE(m_logs.problems()[0].find("malformed.xml"), std::string::npos);
}

TEST_F(XmlTest, EntityTricksAreRefusedBeforeAnythingIsExpandedOrLoaded) {
    for (const char* name :
         {"xml/billion_laughs.xml", "xml/external_entity.xml", "xml/parameter_entity.xml"}) {
        SCOPED_TRACE(name);
        m_delegate.events.clear();
        EXPECT_FALSE(m_parser.parse(testDataPath(name)));
        EXPECT_NE(m_parser.lastError().find("DOCTYPE"), std::string::npos) << m_parser.lastError();
        // Refused at the DOCTYPE: no element was reached, nothing was expanded or read from /etc.
        EXPECT_TRUE(m_delegate.events.empty());
        EXPECT_EQ(m_delegate.textBytes, 0u);
    }
}

// The cap is inclusive. The tags take 3 + 4 = 7 bytes, so padding of kMaxFileBytes - 7 gives a
// document of exactly kMaxFileBytes, which is read.
TEST_F(XmlTest, FilesAndTextsOverTheCapAreRefusedAndOneAtTheCapIsRead) {
    TempFolder folder;
    const std::string open = "<a>";
    const std::string close = "</a>";
    const std::string atCap =
        open + std::string(SAXParser::kMaxFileBytes - open.size() - close.size(), ' ') + close;
    writeBytes(folder / "at_cap.xml", atCap);
    EXPECT_TRUE(m_parser.parse(folder / "at_cap.xml")) << m_parser.lastError();

    // Padding of the full cap plus the 7 bytes of tags is 7 bytes too many. The same string then
    // goes through parseText, since text in memory has to obey the limit as well as a file.
    const std::string overCap = open + std::string(SAXParser::kMaxFileBytes, ' ') + close;
    writeBytes(folder / "over_cap.xml", overCap);
    EXPECT_FALSE(m_parser.parse(folder / "over_cap.xml"));
    EXPECT_NE(m_parser.lastError().find("larger than"), std::string::npos);
    EXPECT_FALSE(m_parser.parseText(overCap));
    EXPECT_NE(m_parser.lastError().find("larger than"), std::string::npos);
}

TEST_F(XmlTest, NestingIsCapped) {
    // Builds depth elements inside one another, the root included: nested(2) is "<n><n></n></n>".
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += "<n>";
        for (std::size_t i = 0; i < depth; ++i) text += "</n>";
        return text;
    };
    // The limit is checked from both sides: kMaxDepth levels pass and one more is refused. For the
    // last, far deeper document only the refusal counts, not its reason.
    EXPECT_TRUE(m_parser.parseText(nested(SAXParser::kMaxDepth))) << m_parser.lastError();
    EXPECT_FALSE(m_parser.parseText(nested(SAXParser::kMaxDepth + 1)));
    EXPECT_NE(m_parser.lastError().find("nested deeper"), std::string::npos) << m_parser.lastError();
    EXPECT_FALSE(m_parser.parseText(nested(100000)));
}

TEST_F(XmlTest, WhatIsNotAFileIsRefused) {
    TempFolder folder;
    EXPECT_FALSE(m_parser.parse(folder / "missing.xml"));
    EXPECT_NE(m_parser.lastError().find("cannot open"), std::string::npos);
    EXPECT_FALSE(m_parser.parse(folder.path()));
    EXPECT_EQ(m_parser.lastError(), "not a regular file");
    // A FIFO with no writer would block a plain open() for good.
    const std::string fifo = folder / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(m_parser.parse(fifo));
    EXPECT_EQ(m_parser.lastError(), "not a regular file");
    // The log is not cleared between the three refusals, so this is one line for each: the missing
    // file, the folder and the FIFO.
    EXPECT_EQ(m_logs.problems().size(), 3u);
}

// Expat is C code, and an exception must not unwind through its frames. The parser has to hold it
// back, stop, and return false with the message in lastError(). Here b's end throws, so c is never
// started and the events end at "start b".
TEST_F(XmlTest, ADelegateThatThrowsStopsTheParseWithoutCrossingExpat) {
    class Throwing : public RecordingDelegate {
        void endElement(const std::string&) override { throw std::runtime_error("bad wall"); }
    } throwing;
    m_parser.setDelegator(&throwing);
    EXPECT_FALSE(m_parser.parseText("<a><b/><c/></a>"));
    EXPECT_NE(m_parser.lastError().find("bad wall"), std::string::npos) << m_parser.lastError();
    EXPECT_EQ(throwing.events, (std::vector<std::string>{"start a", "start b"}));
}

// No fixture here, because XmlTest has already called init with UTF-8. Case does not matter
// ("utf-8" passes) but the hyphen does ("UTF8" fails). A parser whose init failed must refuse even
// a well-formed document, and each encoding gets a new parser so that no earlier init can affect
// the result.
TEST(XmlInitTest, OnlyUtf8IsAccepted) {
    LogCapture logs;
    for (const char* encoding : {"ISO-8859-1", "UTF-16", "UTF8", "", "ASCII"}) {
        SAXParser parser;
        EXPECT_FALSE(parser.init(encoding)) << encoding;
        EXPECT_FALSE(parser.parseText("<a/>")) << encoding;
    }
    SAXParser parser;
    EXPECT_TRUE(parser.init("utf-8"));
    EXPECT_TRUE(parser.parseText("<a/>"));
}

}  // namespace
