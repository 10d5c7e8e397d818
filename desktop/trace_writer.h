// Traces: the engine's trace records written as JSON Lines.
//
// One object per record and line: "frame" (the frame the record happened in,
// counted from 0), "t" (game seconds, the sum of the frames' dt before it),
// "ev" (the kind) and then the record's own fields in their order:
//
//   {"frame":0,"t":0,"ev":"scene","name":"DemoScene"}
//   {"frame":42,"t":0.7,"ev":"sfx","file":"sfx_click.mp3","loop":false}
//
// Any kind is written the same way, so kinds added later ("host", "play")
// need nothing here. Each line is flushed as it is written, so a run that
// crashes leaves everything before the crash. Strings are escaped to valid
// JSON (bytes that are not UTF-8 become U+FFFD); numbers that JSON cannot
// hold (NaN, infinities) are written as null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/trace.h"

namespace desktop {

// Appends s as a JSON string (with its quotes).
void appendJsonString(std::string& out, const std::string& s);
// Appends a number as JSON: floats and doubles in their shortest exact form.
void appendJsonNumber(std::string& out, double value);

// One record as a line (with its newline).
std::string formatTraceRecord(std::uint64_t frame, double gameSeconds, const std::string& ev,
                              const engine::TraceFields& fields);

class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates (or empties) the file; false, with the reason, when it cannot.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return m_file != nullptr; }
    void write(const std::string& line);

    // Installs the engine's trace sink, stamping each record with the
    // director's frame and game time; uninstall() before the file goes.
    void install();
    static void uninstall();

  private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

}  // namespace desktop
