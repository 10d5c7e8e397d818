/*
 * Reads XML from a string or a file and reports it to a delegate as start, text and end calls.
 * init must accept the encoding before either parse method will run. Each parse makes its own
 * expat session, feeds it the document in pieces and stops at the first failure, whether expat, a
 * handler or the delegate caused it. That failure travels back through the session's stored reason
 * to fail, which logs it and keeps it as the last error. Delegate calls made before a failure are
 * not undone.
 */
#include "engine/xml.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

// The amplification-limit setters are declared only with XML_DTD.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include "engine/files.h"
#include "engine/log.h"

namespace engine {
namespace {

// Serves as the read buffer's size and as the largest piece handed to expat, whose length
// parameter is an int.
constexpr std::size_t kChunkBytes = 64u << 10;

#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
#define WOBBITY_EXPAT_HAS_AMPLIFICATION_LIMITS 1
// Expansion beyond this factor of the input is an attack, once past the threshold.
constexpr float kMaxAmplification = 50.0f;
constexpr unsigned long long kAmplificationThresholdBytes = 1u << 20;
#endif

bool isUtf8Name(const char* name) {
    return ::strcasecmp(name, "UTF-8") == 0;
}

// One pass of expat over one document: owns the parser and what the handlers share.
class ExpatSession {
  public:
    explicit ExpatSession(SAXDelegator* delegator)
        : m_parser(XML_ParserCreate("UTF-8"), &XML_ParserFree), m_delegator(delegator) {
        // Creation gives null when memory runs out; isReady must be checked before feeding.
        if (m_parser) configure();
    }

    bool isReady() const { return m_parser != nullptr; }

    // Feeds one piece of the document; false once the document is refused.
    bool feed(const char* bytes, std::size_t count, bool isFinal) {
        const bool ok = XML_Parse(m_parser.get(), bytes, static_cast<int>(count),
                                  isFinal ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        if (ok && isFinal) deliverText();
        // A stop inside a handler already makes XML_Parse fail; m_failure also covers one raised
        // by deliverText after it has returned.
        return ok && m_failure.empty();
    }

    std::string failure() const {
        // The session's own reason comes first, because after a stop expat can only say that
        // parsing was aborted.
        const std::string reason =
            m_failure.empty() ? std::string(XML_ErrorString(XML_GetErrorCode(m_parser.get()))) : m_failure;
        return "line " + std::to_string(XML_GetCurrentLineNumber(m_parser.get())) + ": " + reason;
    }

  private:
    void configure() {
        XML_Parser parser = m_parser.get();
        // Expat keeps this address for the handlers, so a session must not move while its parser
        // lives.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ExpatSession::onStart, &ExpatSession::onEnd);
        XML_SetCharacterDataHandler(parser, &ExpatSession::onText);
        XML_SetStartDoctypeDeclHandler(parser, &ExpatSession::onDoctype);
        XML_SetXmlDeclHandler(parser, &ExpatSession::onXmlDeclaration);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef WOBBITY_EXPAT_HAS_AMPLIFICATION_LIMITS
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaxAmplification);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThresholdBytes);
#endif
    }

    static ExpatSession& of(void* userData) {
        return *static_cast<ExpatSession*>(userData);
    }

    // Handlers may still be called after a stop; they check m_failure first.
    void stop(const std::string& reason) {
        if (m_failure.empty()) m_failure = reason;
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    // Runs a delegate callback; an exception must not cross expat's C frames.
    template <typename Call>
    void callDelegate(Call&& call) {
        // Without a delegate the document is still parsed and checked, only nothing is reported.
        if (m_delegator == nullptr || !m_failure.empty()) return;
        try {
            call(*m_delegator);
        } catch (const std::exception& error) {
            stop(std::string("the reader of this file failed: ") + error.what());
        } catch (...) {
            stop("the reader of this file failed");
        }
    }

    // Expat may split one run of text at line ends, references and piece boundaries, so onText
    // only collects and the next tag triggers delivery. For <t>a&amp;b<i/>c</t> the delegate gets
    // "a&b", then the start and end of i, then "c".
    void deliverText() {
        if (m_pendingText.empty()) return;
        callDelegate([this](SAXDelegator& delegator) { delegator.textHandler(m_pendingText); });
        m_pendingText.clear();
    }

    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
        ExpatSession& session = of(userData);
        if (!session.m_failure.empty()) return;
        // Counts the element being opened, so a depth of exactly kMaxDepth still passes.
        if (++session.m_depth > SAXParser::kMaxDepth) {
            session.stop("elements nested deeper than " + std::to_string(SAXParser::kMaxDepth));
            return;
        }
        session.deliverText();
        session.m_attributes.clear();
        // Names and values alternate up to a null: x, 1, y, 2, null becomes two pairs.
        for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
            session.m_attributes.emplace_back(attributes[i], attributes[i + 1]);
        }
        const auto line = static_cast<int>(XML_GetCurrentLineNumber(session.m_parser.get()));
        session.callDelegate([&](SAXDelegator& delegator) {
            // Set only here, so during text and end calls the delegate still has the line of the
            // latest start tag.
            delegator.setCurrentLine(line);
            delegator.startElement(name, session.m_attributes);
        });
    }

    static void XMLCALL onEnd(void* userData, const XML_Char* name) {
        ExpatSession& session = of(userData);
        if (!session.m_failure.empty()) return;
        --session.m_depth;
        session.deliverText();
        session.callDelegate([&](SAXDelegator& delegator) { delegator.endElement(name); });
    }

    static void XMLCALL onText(void* userData, const XML_Char* text, int length) {
        ExpatSession& session = of(userData);
        if (session.m_failure.empty() && length > 0) {
            // Expat's text is not null-terminated; the length in bytes has to be passed.
            session.m_pendingText.append(text, static_cast<std::size_t>(length));
        }
    }

    // Any DOCTYPE is refused: it is the only door to entities, internal or external.
    static void XMLCALL onDoctype(void* userData, const XML_Char* name, const XML_Char*, const XML_Char*,
                                  int) {
        of(userData).stop(std::string("DOCTYPE \"") + name + "\" is not allowed");
    }

    // The encoding given to XML_ParserCreate overrides the declared one, so a Latin-1 document
    // would be read as UTF-8 if it were not refused here. A declaration that names no encoding
    // passes null and is accepted.
    static void XMLCALL onXmlDeclaration(void* userData, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding != nullptr && !isUtf8Name(encoding)) {
            of(userData).stop(std::string("encoding \"") + encoding + "\" is not supported (UTF-8 only)");
        }
    }

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> m_parser;
    SAXDelegator* m_delegator;
    std::string m_failure;
    std::string m_pendingText;
    XmlAttributes m_attributes;
    std::size_t m_depth = 0;
};

std::string tooLarge() {
    return "larger than " + std::to_string(SAXParser::kMaxFileBytes) + " bytes";
}

}  // namespace

bool SAXParser::init(const std::string& encoding) {
    // strcasecmp stops at the first null byte, so a name such as "UTF-8" followed by a null and
    // more text would match without the second test.
    m_isInitialised = isUtf8Name(encoding.c_str()) && encoding.find('\0') == std::string::npos;
    if (!m_isInitialised) logError("xml: encoding \"%s\" is not supported (UTF-8 only)", encoding.c_str());
    return m_isInitialised;
}

bool SAXParser::fail(const std::string& name, const std::string& reason) {
    m_lastError = reason;
    logError("xml: %s: %s", name.c_str(), reason.c_str());
    return false;
}

bool SAXParser::parseText(const std::string& text, const std::string& nameForLog) {
    if (!m_isInitialised) return fail(nameForLog, "the reader was not set up for UTF-8");
    if (text.size() > kMaxFileBytes) return fail(nameForLog, tooLarge());
    ExpatSession session(m_delegator);
    if (!session.isReady()) return fail(nameForLog, "out of memory");
    std::size_t offset = 0;
    // Runs at least once, so that empty text also reaches expat as a final piece and is refused
    // for having no root element. A text of 150000 bytes goes in as 65536, 65536 and 18928, the
    // last one marked final.
    do {
        const std::size_t count = std::min(kChunkBytes, text.size() - offset);
        const bool isFinal = offset + count == text.size();
        if (!session.feed(text.data() + offset, count, isFinal)) return fail(nameForLog, session.failure());
        offset += count;
    } while (offset < text.size());
    m_lastError.clear();
    return true;
}

bool SAXParser::parse(const std::string& fullPath) {
    if (!m_isInitialised) return fail(fullPath, "the reader was not set up for UTF-8");
    std::string reason;
    const int fd = FileUtils::openRegularFile(fullPath, reason);
    if (fd < 0)
        return fail(fullPath, reason == FileUtils::kNotARegularFile ? reason : "cannot open: " + reason);
    // parseOpenFile has many early returns and never closes the descriptor; that is left to this
    // method.
    const bool ok = parseOpenFile(fd, fullPath);
    ::close(fd);
    return ok;
}

bool SAXParser::parseOpenFile(int fd, const std::string& fullPath) {
    struct stat info {};
    // Asks the open descriptor rather than the path, so the answer concerns the very file that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fail(fullPath, "not a regular file");
    if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) return fail(fullPath, tooLarge());
    ExpatSession session(m_delegator);
    if (!session.isReady()) return fail(fullPath, "out of memory");
    std::size_t total = 0;
    char buffer[kChunkBytes];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(fullPath, std::string("cannot read: ") + std::strerror(errno));
        total += static_cast<std::size_t>(count);
        // The size was checked above, but a file can grow while it is read.
        if (total > kMaxFileBytes) return fail(fullPath, tooLarge());
        // A read of 0 bytes is the end of the file, and it is still fed, as an empty final piece:
        // only then can expat report a document that breaks off, such as one with an unclosed
        // element.
        if (!session.feed(buffer, static_cast<std::size_t>(count), count == 0)) {
            return fail(fullPath, session.failure());
        }
        if (count == 0) break;
    }
    m_lastError.clear();
    return true;
}

}  // namespace engine
