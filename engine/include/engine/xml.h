// SAX-style XML reading over expat.
//
// The reader streams a file's elements to a delegate. It is set up for files
// we did not write: UTF-8 only, any DOCTYPE refused (so no entities, internal
// or external), expat's amplification limits on, and caps on the file size and
// the nesting depth. Not a DOM: nothing is kept after the callbacks.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// Attributes of one element, in document order.
using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class SAXDelegator {
  public:
    virtual ~SAXDelegator() = default;
    virtual void startElement(const std::string& name, const XmlAttributes& attributes) = 0;
    virtual void endElement(const std::string& name) = 0;
    // The character data between two tags, in one piece (entities resolved),
    // whitespace included.
    virtual void textHandler(const std::string& text) = 0;

    // The line of the element being started, for messages about its content.
    int getCurrentLine() const { return m_currentLine; }
    // Set by the reader just before each startElement.
    void setCurrentLine(int line) { m_currentLine = line; }

  private:
    int m_currentLine = 0;
};

class SAXParser {
  public:
    static constexpr std::size_t kMaxFileBytes = 4u << 20;
    // Elements open at once; a level file needs a handful.
    static constexpr std::size_t kMaxDepth = 1000;

    // Only "UTF-8" is accepted; returns false for any other encoding (and
    // parse then refuses to run).
    bool init(const std::string& encoding);
    void setDelegator(SAXDelegator* delegator) { m_delegator = delegator; }

    // Parses a file by its full path. False (and one log line with the file,
    // line and reason) on a missing file, a file over the cap, a DOCTYPE, a
    // declared encoding other than UTF-8, nesting over the cap or malformed
    // XML; the delegate may have seen the elements before the fault.
    bool parse(const std::string& fullPath);
    // Parses a document held in memory; same rules.
    bool parseText(const std::string& text, const std::string& nameForLog = "<memory>");

    // The reason of the last failure ("line 3: mismatched tag"), "" after a success.
    const std::string& lastError() const { return m_lastError; }

  private:
    bool parseOpenFile(int fd, const std::string& fullPath);
    bool fail(const std::string& name, const std::string& reason);

    SAXDelegator* m_delegator = nullptr;
    bool m_isInitialised = false;
    std::string m_lastError;
};

}  // namespace engine
